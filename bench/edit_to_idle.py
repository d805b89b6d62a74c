#!/usr/bin/env python3
"""Editing in the running program, as a user meets it: Tavix beside the toolkit's floor
(tavix_floor, a bare QPlainTextEdit window), each figure a ratio to a baseline of the same run.

The machinery is bench/open_to_idle.py's (imported): one Xvfb with openbox, each program with a
HOME of its own, runs alternating between the programs and between a case's two files, one
warm-up round, then --runs counted rounds, medians. Per run the program is started with the
file, waited for until idle with the file's name in its window's title and no other window
(the splash), its window activated and waited for until idle again; then the case's keys are
sent with xdotool and timed. Measures:

  idle    wall time from just before the key until idle, idle as in open_to_idle.py (process
          and X server together use < 2 ms CPU over 200 ms); sampled every 10 ms, so a cheap
          action still reads 5-20 ms.
  cpu     CPU seconds of the program and the X server from just before the key until the
          quiet span opens: what the action costs, with no sampling floor (xdotool's own
          requests to the X server are in it, the same for every program).
  screen  the latency of a key from the X event to the screen: the key is sent with XTEST on
          a connection that watches the program's window with the DAMAGE extension; the time
          runs from just before the key press is sent until the first damage to the window
          (its drawing reaching the X server's copy of the screen). The key is sent QUIET
          (0.1 s) after a caret blink is drawn (or after BLINK_WAIT and QUIET without one), so
          that no blink falls inside the latency and every program's key follows the same
          wait. It needs python3-xlib.
  memory  VmRSS after the action at idle, less VmRSS before it at idle.

Cases (files written by this script from open_to_idle.py's Perl CGI lines):
  key      a typed 'x' at the end (Ctrl+End first) of a text of 1,000,000 bytes against one of
           1 KiB, for each program (idle and cpu, --keys keys per run); Tavix then saves
           (Ctrl+S, not timed) and the file must be the text with every key at its end
  screen   the key case's keys, timed to the screen: Tavix and the floor on both files, all
           four open at once, each on an X server of its own, so that a change in the
           machine's load falls alike on all of them; each round sends every one
           --screen-keys keys in turn (one to each, again and again; the order turned round
           by one each round); the figures are the medians of all counted keys and, for each
           ratio, the median of the ratios of keys sent one after the other (the same turn of
           a round); Tavix's files are then saved and checked as in the key case
  scroll   Ctrl+End on one 1,000,000-byte line, the scroll alone (the file is open and idle),
           Tavix against the floor
  find     Ctrl+L, type a string that only the last line holds, Enter: from Enter until idle,
           10 MiB against 10 KiB (Tavix)
  replace  F7, the frequent word "print" in the first field, "write" in the second, Alt+A
           (すべて置換): from Alt+A until idle; then the dialog closed, Ctrl+Z (undo) and
           Ctrl+Shift+Z (redo), each from its key until idle, as ratios to the Replace All
           (10 MiB, Tavix); after the undo and after the redo the text is saved (Ctrl+S, not
           timed) and the file checked to hold every "print", or every one as "write"
  preview  Alt+F, V (印刷ﾌﾟﾚﾋﾞｭｰ): from V until idle (the first page shown), 10 MiB against
           10 KiB, and the memory it adds above the loaded editor as a ratio to the text's size
           (Tavix)
  copy     Ctrl+A, Ctrl+C in 10 MiB: memory after less before as a ratio to the text's size,
           and the time until idle; then another program pastes (the script, as UTF-8, by
           INCR) and the memory at idle after it, less before the copy (Tavix)

A step whose outcome the script can see is checked: a dialog must appear before it is typed
into, and after the action the program may show no window beyond the ones expected (a message
box such as "no printer" stops the case with its title); Find and print preview must redraw
more than a line of the window (an absent string only beeps), and after Ctrl+C the clipboard
must give at least the text's bytes to a program that pastes (those checks need python3-xlib).
A case that stops is reported with the reason, not a figure.

Usage: bench/edit_to_idle.py [--build build] [--runs 5] [--bound 120] [--keys 5]
                             [--screen-keys 10]
                             [--cases key screen scroll find replace preview copy]
"""

import argparse
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import open_to_idle as idle  # noqa: E402  (the shared machinery; its main() is not run)

try:
    import Xlib  # noqa: F401
except ImportError:
    # python3-xlib is pure Python; a python3 other than Debian's (pyenv) finds it here.
    sys.path.append("/usr/lib/python3/dist-packages")
try:
    from Xlib import X, XK
    from Xlib import display as xlib_display
    from Xlib.ext import damage as xdamage
    from Xlib.ext import xtest
except ImportError:  # the screen latency is then skipped
    xlib_display = None

KIB = 1 << 10
MIB = idle.MIB
MARKER = b"zqxjfindmark"
# Drawing taller than this many pixels after Enter in Find, or V in the menu, shows that the
# view scrolled to the match or the preview's page came up: a beep or a caret is a line at most.
REDRAWN_HEIGHT = 100
# Longer than the time between two toggles of a blinking caret (Qt's default flash time is 1 s,
# a toggle every 500 ms, the first 500 ms after a key).
BLINK_WAIT = 0.6
# Every key goes this long after the window's last drawing (a blink, or the wait above without
# one), after a sleep of this script's, so that every program's key follows the same wait: how
# the script waited moved the latency by 0.6 ms in a test (a key sent at once after the wait
# for the blink against one sent 0.1 s later, for either program).
QUIET = 0.1


def cgi_text_of(size):
    """Exactly size bytes of the CGI lines, ending in a line end."""
    text = idle.cgi_like_text(size)[:size]
    return text[:text.rfind(b"\n") + 1] if len(text) > 1 else text


def with_marker(size):
    """size bytes whose last line alone holds MARKER."""
    tail = b"# " + MARKER + b"\n"
    return cgi_text_of(size - len(tail)) + tail


def write_files(folder):
    contents = {
        "1kib": cgi_text_of(KIB),
        "1mb": cgi_text_of(1_000_000),
        "line": idle.long_line(1_000_000) + b"\n",
        "find_10kib": with_marker(10 * KIB),
        "find_10mib": with_marker(10 * MIB),
        "10kib": cgi_text_of(10 * KIB),
        "10mib": cgi_text_of(10 * MIB),
    }
    paths = {}
    for name, data in contents.items():
        paths[name] = os.path.join(folder, f"edit_{name}.pl")
        with open(paths[name], "wb") as out:
            out.write(data)
    return paths


class RecordingClock(idle.CpuClock):
    """open_to_idle's clock, keeping each reading's time, so that the CPU used up to the start
    of the quiet span can be told from what the span itself added."""

    def __init__(self, *pids):
        super().__init__(*pids)
        self.readings = []

    def read(self):
        total = super().read()
        if total is not None:
            self.readings.append((time.monotonic(), total))
        return total

    def at(self, moment):
        """The total of the first reading at or after moment."""
        for when, total in self.readings:
            if when >= moment:
                return total
        return self.total


# --- a running program ------------------------------------------------------------------------

class Session:
    """One program started on one file, open, its window active and the whole idle."""

    def __init__(self, program, display, path, bound, folder="run"):
        self.program = program
        self.display = display
        self.bound = bound
        # Each run edits a copy of its own, which a case may save.
        with open(path, "rb") as f:
            self.original = f.read()
        self.path = os.path.join(os.path.dirname(path), folder, os.path.basename(path))
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        with open(self.path, "wb") as f:
            f.write(self.original)
        path = self.path
        env = idle.environment(program, display)
        self.process = subprocess.Popen(program.argv_of(path), env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self._open()
        except BaseException:
            self.close()
            raise

    def _open(self):
        deadline = time.monotonic() + self.bound
        pattern = re.escape(os.path.basename(self.path))
        self.window = None
        while self.window is None:
            self.check(deadline)
            self.window = idle.titled_window(self.display, self.process.pid, pattern)
            if self.window is None:
                time.sleep(idle.SAMPLE)
        # The splash goes first, so that its closing is not in what is timed.
        self.wait_windows(1, deadline)
        self.clock = RecordingClock(self.process.pid, self.display.server.pid)
        self.clock.read()
        idle.xdotool(self.display.name, "windowactivate", "--sync", self.window)
        self.settle()

    def check(self, deadline):
        if self.process.poll() is not None:
            raise idle.Stopped(f"exited ({self.process.returncode})")
        if time.monotonic() > deadline:
            raise idle.Stopped("over")

    def windows(self):
        return idle.visible_windows(self.display, self.process.pid)

    def names(self):
        return [idle.xdotool(self.display.name, "getwindowname", w) for w in self.windows()]

    def wait_windows(self, count, deadline=None):
        deadline = deadline or time.monotonic() + self.bound
        while len(self.windows()) != count:
            self.check(deadline)
            time.sleep(idle.SAMPLE)

    def wait_dialog(self, title):
        """The program's window titled exactly title, once it is the active window."""
        deadline = time.monotonic() + self.bound
        while True:
            self.check(deadline)
            dialog = idle.titled_window(self.display, self.process.pid, "^" + re.escape(title) + "$")
            if dialog and idle.xdotool(self.display.name, "getactivewindow") == dialog:
                return dialog
            time.sleep(idle.SAMPLE)

    def expect_windows(self, count, what):
        if len(self.windows()) != count:
            raise idle.Stopped(f"{what}: windows titled {self.names()}")

    def settle(self):
        now = time.monotonic()
        idle.wait_idle(self.process, self.clock, now, now + self.bound)

    def key(self, *keys):
        idle.xdotool(self.display.name, "key", "--delay", "0", *keys)

    def type(self, text):
        idle.xdotool(self.display.name, "type", "--delay", "0", text)

    def timed(self, *keys):
        """(seconds until idle, CPU seconds) of sending keys."""
        cpu = self.clock.read()
        self.clock.readings.clear()
        pressed = time.monotonic()
        self.key(*keys)
        quiet = idle.wait_idle(self.process, self.clock, pressed, pressed + self.bound)
        return quiet - pressed, self.clock.at(quiet) - cpu

    def resident(self):
        return idle.resident_mib(self.process.pid)

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        # A killed Tavix leaves the edited text for recovery, which the next start would offer.
        shutil.rmtree(os.path.join(self.program.home, ".local", "state", "Tavix", "recovery"),
                      ignore_errors=True)


class DamageProbe:
    """XTEST keys and DAMAGE on one window, on a connection of its own."""

    def __init__(self, display_name, window):
        self.x = xlib_display.Display(display_name)
        if not self.x.has_extension("DAMAGE") or not self.x.has_extension("XTEST"):
            raise idle.Stopped("the X server lacks DAMAGE or XTEST")
        self.x.damage_query_version()
        self.event = self.x.extension_event.DamageNotify
        self.window = self.x.create_resource_object("window", int(window))
        self.damage = self.window.damage_create(xdamage.DamageReportRawRectangles)
        self.keycode = self.x.keysym_to_keycode(XK.string_to_keysym("x"))
        self.x.sync()

    def rectangles(self):
        """The rectangles drawn since the last call, as (x, y, width, height)."""
        self.x.sync()
        drawn = []
        while self.x.pending_events():
            event = self.x.next_event()
            if event.type == self.event:
                drawn.append((event.area.x, event.area.y, event.area.width, event.area.height))
        return drawn

    def drain(self):
        self.rectangles()
        self.x.damage_subtract(self.damage)

    def after_blink(self):
        """Returns QUIET after the caret's next blink is drawn, or after BLINK_WAIT and QUIET if
        none is: a key sent then has the rest of a blink period free of the caret's drawing."""
        self.drain()
        deadline = time.monotonic() + BLINK_WAIT
        while time.monotonic() < deadline:
            select.select([self.x], [], [], max(0.0, deadline - time.monotonic()))
            if self.rectangles():
                break
        time.sleep(QUIET)
        self.drain()

    def key_to_screen(self, bound):
        """Seconds from sending a key press (and release) until the window is drawn on."""
        self.after_blink()
        start = time.monotonic()
        xtest.fake_input(self.x, X.KeyPress, self.keycode)
        xtest.fake_input(self.x, X.KeyRelease, self.keycode)
        self.x.flush()
        deadline = start + bound
        while True:
            while self.x.pending_events():
                event = self.x.next_event()
                if event.type == self.event:
                    return time.monotonic() - start
            left = deadline - time.monotonic()
            if left <= 0:
                raise idle.Stopped("the key drew nothing")
            select.select([self.x], [], [], left)

    def close(self):
        self.x.damage_destroy(self.damage)
        self.x.close()


# --- the cases ------------------------------------------------------------------------------
# Each runs one program on one file and returns {measure: value}; raises Stopped.

def case_key(session, args):
    session.key("ctrl+End")
    session.settle()
    idles, cpus = [], []
    for _ in range(args.keys):
        seconds, cpu = session.timed("x")
        idles.append(seconds)
        cpus.append(cpu)
    session.expect_windows(1, "after the keys")
    if session.program.key == "tavix":
        check_typed(session, len(idles))
    return {"idle": statistics.median(idles), "cpu": statistics.median(cpus)}


def check_typed(session, keys):
    """Every key was taken, at the end: the saved file says so (the floor cannot save)."""
    typed = session.original + b"x" * keys
    save_and_check(session, lambda data: None if data == typed else
                   f"the saved file is not the text with {keys} keys at its end")


def run_screen(programs, paths, args):
    """The screen case: the key case's programs and files all open at once, each on an X
    server of its own, so that the machine's load, which moves single keys by a millisecond
    or more, falls alike on all of them. Each round gives every one --screen-keys keys in
    turn (a key to each, again and again), the order turned round by one each round; one
    warm-up round, then --runs counted. Returns {(program key, file label): [seconds, ...]}
    (the counted keys in the order sent) and {slot: why stopped}."""
    _, keys, files, _ = CASES["key"]
    chosen = [p for p in programs if p.key in keys]
    slots = [(program, label, file) for label, file in files for program in chosen]
    latencies = {(p.key, label): [] for p, label, _ in slots}
    stopped = {}
    if xlib_display is None:
        return latencies, {slot: "python3-xlib is not installed" for slot in latencies}
    displays, sessions, probes = [], [], []
    try:
        for program, label, file in slots:
            # A home of its own for each, so that no start hands its file to another.
            own = idle.Program(program.key, program.label, program.argv_of)
            own.home = f"{program.home}-screen-{file}"
            os.makedirs(os.path.join(own.home, "runtime"), mode=0o700, exist_ok=True)
            displays.append(idle.Display())
            sessions.append(Session(own, displays[-1], paths[file], args.bound, f"run-{program.key}"))
            sessions[-1].key("ctrl+End")
            sessions[-1].settle()
            probes.append(DamageProbe(displays[-1].name, sessions[-1].window))
        for round_number in range(args.runs + 1):
            tag = "warm-up" if round_number == 0 else f"run {round_number}"
            turn = round_number % len(slots)
            order = list(range(len(slots)))[turn:] + list(range(len(slots)))[:turn]
            this_round = {index: [] for index in order}
            for _ in range(args.screen_keys):
                for index in order:
                    this_round[index].append(probes[index].key_to_screen(args.bound))
            for index in order:
                program, label, _ = slots[index]
                print(f"  {tag:7s} {program.label:6s} {label:10s} "
                      + describe({"screen": statistics.median(this_round[index])}), flush=True)
                if round_number > 0:
                    latencies[(program.key, label)].extend(this_round[index])
        for session, (program, label, _) in zip(sessions, slots):
            session.settle()
            session.expect_windows(1, "after the keys")
            if program.key == "tavix":
                check_typed(session, (args.runs + 1) * args.screen_keys)
    except idle.Stopped as stop:
        why = f"over {args.bound:.0f} s" if stop.text == "over" else stop.text
        print(f"  stopped: {why}", flush=True)
        stopped = {slot: why for slot in latencies}
    finally:
        for probe in probes:
            probe.close()
        for session in sessions:
            session.close()
        for display in displays:
            display.close()
    return latencies, stopped


def report_screen(programs, latencies, stopped):
    """Medians of every counted key, and the median of the ratios of keys sent one after the
    other (the same turn of the same round) to Tavix and to the floor on the same file."""
    _, keys, files, baseline = CASES["key"]
    chosen = [p for p in programs if p.key in keys]
    print("  medians of screen:", flush=True)
    for program in chosen:
        for label, _ in files:
            slot = (program.key, label)
            if slot in stopped or not latencies[slot]:
                print(f"    {program.label:6s} {label:10s} {stopped.get(slot, 'no runs')}", flush=True)
                continue
            line = f"    {program.label:6s} {label:10s} " + describe({"screen": statistics.median(latencies[slot])})
            base = latencies.get((program.key, baseline))
            if label != baseline and base and (program.key, baseline) not in stopped:
                line += f"; / {baseline}: {paired_ratio(latencies[slot], base)}"
            print(line, flush=True)
    for label, _ in files:
        tavix, floor = latencies.get(("tavix", label)), latencies.get(("floor", label))
        if tavix and floor and ("tavix", label) not in stopped:
            print(f"    Tavix / floor, {label}: screen {paired_ratio(tavix, floor)} "
                  f"(of medians {ratio_text(statistics.median(tavix), statistics.median(floor))})", flush=True)


def paired_ratio(values, bases):
    return f"{statistics.median(v / b for v, b in zip(values, bases)):.2f}"


def case_scroll(session, args):
    seconds, cpu = session.timed("ctrl+End")
    return {"idle": seconds, "cpu": cpu}


def redrawn(probe, what):
    """Stops unless the window was drawn on over more than a line or two since the last look."""
    if probe and max((h for _, _, _, h in probe.rectangles()), default=0) <= REDRAWN_HEIGHT:
        raise idle.Stopped(f"{what}: the window was not redrawn")


def optional_probe(session):
    return DamageProbe(session.display.name, session.window) if xlib_display else None


def case_find(session, args):
    session.key("ctrl+l")
    session.wait_dialog("検索")
    session.type(MARKER.decode())
    session.settle()
    # An absent string only beeps: the view scrolling to the end is what shows the match.
    probe = optional_probe(session)
    try:
        if probe:
            probe.drain()
        seconds, cpu = session.timed("Return")
        redrawn(probe, "Enter in 検索")
    finally:
        if probe:
            probe.close()
    session.expect_windows(2, "after Enter in 検索")
    return {"idle": seconds, "cpu": cpu}


def case_replace(session, args):
    session.key("F7")
    session.wait_dialog("置換")
    session.type("print")
    session.key("Tab")
    session.type("write")
    session.settle()
    result = {}
    result["idle"], result["cpu"] = session.timed("alt+a")
    session.expect_windows(2, "after すべて置換")
    session.key("Escape")
    session.wait_windows(1)
    session.settle()
    result["undo"], result["undo cpu"] = session.timed("ctrl+z")
    saved(session, REPLACED_FROM, "after undo")
    result["redo"], result["redo cpu"] = session.timed("ctrl+shift+z")
    saved(session, REPLACED_TO, "after redo")
    session.expect_windows(1, "after undo and redo")
    return result


REPLACED_FROM = b"print"
REPLACED_TO = b"write"


def saved(session, word, what):
    """Saves and checks the file: word in it as often as the first text held the frequent
    word, the other word nowhere."""
    other = REPLACED_TO if word == REPLACED_FROM else REPLACED_FROM
    want = session.original.count(REPLACED_FROM)
    save_and_check(session, lambda data: None if data.count(word) == want and other not in data else
                   f"{what} the saved file holds {data.count(word)} \"{word.decode()}\" of {want}"
                   f" and {data.count(other)} \"{other.decode()}\"")


def save_and_check(session, wrong):
    """Ctrl+S (not timed); then wrong(the file's bytes) must say nothing. Waits until the bytes
    pass or the file is written anew (then they must pass)."""
    def stamp():
        status = os.stat(session.path)
        return status.st_ino, status.st_mtime_ns, status.st_size
    before = stamp()
    session.key("ctrl+s")
    deadline = time.monotonic() + session.bound
    while True:
        written = stamp() != before
        with open(session.path, "rb") as f:
            why = wrong(f.read())
        if why is None:
            break
        if written:
            session.settle()  # a write in progress is done once the program is idle
            with open(session.path, "rb") as f:
                why = wrong(f.read())
            if why is None:
                break
            raise idle.Stopped(why)
        session.check(deadline)
        time.sleep(idle.SAMPLE)
    session.expect_windows(1, "after saving")
    session.settle()


def case_preview(session, args):
    before = session.resident()
    session.key("alt+f")
    session.settle()
    probe = optional_probe(session)
    try:
        if probe:
            probe.drain()
        seconds, cpu = session.timed("v")
        redrawn(probe, "印刷ﾌﾟﾚﾋﾞｭｰ")
    finally:
        if probe:
            probe.close()
    session.expect_windows(1, "after 印刷ﾌﾟﾚﾋﾞｭｰ")
    return {"idle": seconds, "cpu": cpu, "memory": session.resident() - before}


def case_copy(session, args):
    before = session.resident()
    seconds, cpu = session.timed("ctrl+a", "ctrl+c")
    session.expect_windows(1, "after select all and copy")
    result = {"idle": seconds, "cpu": cpu, "memory": session.resident() - before}
    if xlib_display:
        # Another program pastes: the text as UTF-8, then the editor idle again.
        pasted = paste(session.display.name, session.bound)
        if len(pasted) < len(session.original):
            raise idle.Stopped(f"another program pasted {len(pasted)} bytes")
        session.settle()
        result["pasted memory"] = session.resident() - before
    return result


def paste(display_name, bound):
    """The clipboard's text as UTF-8 bytes, asked for as a program would (INCR for a large one)."""
    x = xlib_display.Display(display_name)
    try:
        clipboard, utf8, incr = (x.intern_atom(n) for n in ("CLIPBOARD", "UTF8_STRING", "INCR"))
        into = x.intern_atom("TAVIX_BENCH_PASTE")
        if x.get_selection_owner(clipboard) == X.NONE:
            raise idle.Stopped("after Ctrl+C nothing owns the clipboard")
        window = x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                               event_mask=X.PropertyChangeMask)
        window.convert_selection(clipboard, utf8, into, X.CurrentTime)
        deadline = time.monotonic() + bound

        def next_event(kind):
            while True:
                while x.pending_events():
                    event = x.next_event()
                    if event.type == kind and (kind != X.PropertyNotify or
                                               (event.atom == into and event.state == X.PropertyNewValue)):
                        return event
                left = deadline - time.monotonic()
                if left <= 0:
                    raise idle.Stopped("the clipboard's owner did not answer")
                select.select([x], [], [], left)

        if next_event(X.SelectionNotify).property == X.NONE:
            raise idle.Stopped("the clipboard's owner refused UTF8_STRING")
        reply = window.get_full_property(into, X.AnyPropertyType)
        window.delete_property(into)
        x.flush()
        if reply is None or reply.property_type != incr:
            return bytes(reply.value) if reply else b""
        pieces = []
        while True:
            next_event(X.PropertyNotify)
            reply = window.get_full_property(into, X.AnyPropertyType)
            window.delete_property(into)
            x.flush()
            if not reply or not reply.value:
                return b"".join(pieces)
            pieces.append(bytes(reply.value))
    finally:
        x.close()


# case: (function, programs, [(label, file)], the baseline's label or None)
CASES = {
    "key": (case_key, ["tavix", "floor"], [("1 KiB", "1kib"), ("1 MB", "1mb")], "1 KiB"),
    # Run by run_screen, all of its sessions at once.
    "screen": (None, ["tavix", "floor"], [("1 KiB", "1kib"), ("1 MB", "1mb")], "1 KiB"),
    "scroll": (case_scroll, ["tavix", "floor"], [("1 MB line", "line")], None),
    "find": (case_find, ["tavix"], [("10 KiB", "find_10kib"), ("10 MiB", "find_10mib")], "10 KiB"),
    "replace": (case_replace, ["tavix"], [("10 MiB", "10mib")], None),
    "preview": (case_preview, ["tavix"], [("10 KiB", "10kib"), ("10 MiB", "10mib")], "10 KiB"),
    "copy": (case_copy, ["tavix"], [("10 MiB", "10mib")], None),
}


def run_case(name, programs, display, paths, args):
    """{(program key, file label): [result, ...]} and {(program key, file label): why stopped}."""
    function, keys, files, _ = CASES[name]
    chosen = [p for p in programs if p.key in keys]
    runs = {(p.key, label): [] for p in chosen for label, _ in files}
    stopped = {}
    for round_number in range(args.runs + 1):
        tag = "warm-up" if round_number == 0 else f"run {round_number}"
        for label, file in files:
            for program in chosen:
                if (program.key, label) in stopped:
                    continue
                try:
                    session = Session(program, display, paths[file], args.bound)
                    try:
                        result = function(session, args)
                    finally:
                        session.close()
                except idle.Stopped as stop:
                    why = f"over {args.bound:.0f} s" if stop.text == "over" else stop.text
                    stopped[(program.key, label)] = why
                    print(f"  {tag:7s} {program.label:6s} {label:10s} {why}", flush=True)
                    continue
                print(f"  {tag:7s} {program.label:6s} {label:10s} " + describe(result), flush=True)
                if round_number > 0:
                    runs[(program.key, label)].append(result)
    return runs, stopped


def describe(result):
    parts = []
    for measure, value in result.items():
        if measure.endswith("memory"):
            parts.append(f"{measure} {value:.1f} MiB")
        else:
            parts.append(f"{measure} {value * 1000:.1f} ms")
    return ", ".join(parts)


def medians_of(results):
    return {measure: statistics.median(r[measure] for r in results) for measure in results[0]}


def report(name, programs, runs, stopped, paths):
    _, keys, files, baseline = CASES[name]
    chosen = [p for p in programs if p.key in keys]
    print(f"  medians of {name}:", flush=True)
    table = {}
    for program in chosen:
        for label, file in files:
            slot = (program.key, label)
            if slot in stopped or not runs[slot]:
                print(f"    {program.label:6s} {label:10s} {stopped.get(slot, 'no runs')}", flush=True)
                continue
            table[slot] = medians_of(runs[slot])
            line = f"    {program.label:6s} {label:10s} " + describe(table[slot])
            # Against a small text the ratio says nothing: the fixed cost is all of it.
            if "memory" in table[slot] and os.path.getsize(paths[file]) >= MIB:
                size = os.path.getsize(paths[file]) / MIB
                line += "; " + ", ".join(f"{m} / text {v / size:.2f}" for m, v in table[slot].items()
                                         if m.endswith("memory"))
            if baseline and label != baseline and (program.key, baseline) in table:
                base = table[(program.key, baseline)]
                line += "; / " + baseline + ": " + ", ".join(
                    f"{m} {ratio_text(table[slot][m], base.get(m))}" for m in table[slot] if not m.endswith("memory"))
            if "undo" in table[slot]:
                line += (f"; undo / Replace All {ratio_text(table[slot]['undo'], table[slot]['idle'])}"
                         f", redo / Replace All {ratio_text(table[slot]['redo'], table[slot]['idle'])}"
                         f" (cpu {ratio_text(table[slot]['undo cpu'], table[slot]['cpu'])}"
                         f", {ratio_text(table[slot]['redo cpu'], table[slot]['cpu'])})")
            print(line, flush=True)
    if "floor" in keys:
        for label, _ in files:
            t, f = table.get(("tavix", label)), table.get(("floor", label))
            if t and f:
                print(f"    Tavix / floor, {label}: " + ", ".join(
                    f"{m} {ratio_text(t[m], f.get(m))}" for m in t), flush=True)
    return table


def ratio_text(value, base):
    return "-" if value is None or not base else f"{value / base:.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build folder (relative to the repository)")
    parser.add_argument("--runs", type=int, default=5, help="counted runs after one warm-up")
    parser.add_argument("--bound", type=float, default=120.0, help="seconds a step may take")
    parser.add_argument("--keys", type=int, default=5, help="keys typed per run of the key case")
    parser.add_argument("--screen-keys", type=int, default=10,
                        help="keys sent to each program and file per round of the screen case")
    parser.add_argument("--cases", nargs="+", default=list(CASES), choices=list(CASES))
    args = parser.parse_args()

    for tool in ("Xvfb", "openbox", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (scripts/install-deps installs it)")
    if xlib_display is None:
        print("no screen latency: python3-xlib is not installed", flush=True)
    programs = idle.programs_found(args.build, ["tavix", "floor"])
    if not programs:
        sys.exit("no program to measure")

    # A stopped run still closes its programs and the X server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    folder = tempfile.mkdtemp(prefix="tavix-edit-to-idle-")
    display = None
    try:
        for program in programs:
            program.home = os.path.join(folder, "home-" + program.key)
            os.makedirs(os.path.join(program.home, "runtime"), mode=0o700)
        paths = write_files(folder)
        display = idle.Display()
        print(f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {os.cpu_count()} cores, "
              f"load {os.getloadavg()[0]:.1f}; {args.runs} counted runs after one warm-up, "
              f"bound {args.bound:.0f} s", flush=True)
        for name in args.cases:
            print(f"\n{name}, load {os.getloadavg()[0]:.1f}", flush=True)
            if name == "screen":
                latencies, stopped = run_screen(programs, paths, args)
                report_screen(programs, latencies, stopped)
                print(f"  load {os.getloadavg()[0]:.1f}", flush=True)
                continue
            runs, stopped = run_case(name, programs, display, paths, args)
            report(name, programs, runs, stopped, paths)
            print(f"  load {os.getloadavg()[0]:.1f}", flush=True)
    finally:
        if display is not None:
            display.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
