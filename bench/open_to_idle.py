#!/usr/bin/env python3
"""Whole programs opening a file, as a user meets them: Tavix beside the toolkit's floor
(tavix_floor, a bare QPlainTextEdit window), FeatherPad and Mousepad.

Every program runs under one Xvfb with openbox, started with the file as its argument, with
HOME and XDG_* in a temporary folder of its own (kept across its runs, so the warm-up run
leaves the caches a second start finds), LANG=ja_JP.UTF-8 (FeatherPad then reads the files as
CP932), no D-Bus session bus and no accessibility bus. Per run it measures:

  time    wall time from the start of the process until it is idle. Idle means: a named window
          of the process is viewable, and from then on there is a moment T from which the
          process's CPU time (all its threads, /proc/PID/task/*/schedstat) and the X server's
          (the same) grow by less than QUIET_CPU (2 ms) over QUIET_SPAN (200 ms). The time is T minus the start, T being
          the first sample (every 10 ms) that opens such a quiet span; the span itself is not
          counted. A caret blink costs well under the 2 ms.
  memory  VmRSS (/proc/PID/status) at the end of that quiet span, less the median VmRSS of the
          same program opening an empty file in the same run.

At idle a window's name must hold the file's name (so the file is in it); a program that goes
idle twice without one has refused the file (FeatherPad does past 100 MiB), which is reported
instead of a time.

The scroll cases then wait until the program shows no other named window (Tavix's splash goes
after 2 s), activate the window, wait for idle, send Ctrl+End (xdotool, no delay between the
key events) and time from just before that until idle again the same way; their figure is
open + scroll. A scroll that costs next to nothing still reads 15-20 ms (sampling).

Runs alternate between the programs (A B C D A B C D ...): one warm-up round, then --runs
counted rounds; medians are printed, and each program's time and memory as a ratio to the
floor's in the same run; each time also less the program's own empty-file time, which leaves
its start-up out. A run that is not idle within --bound seconds is stopped and the
program is reported "over N s" for that case (its remaining runs of the case are skipped); a
program that exits first is reported with its exit status. Programs that are not installed
(or not built) are skipped with a message.

Cases (files written by this script: Perl CGI lines with some code page 932 text, LF line
ends, as CgiLikeText in bench_support.cpp makes them):
  empty   an empty file, the memory baseline
  10mib   10 MiB
  100mib  100 MiB
  line    one 1,000,000-byte line without a break (those lines joined by spaces), opened and
          scrolled to its end
  lines   the same bytes in lines of 100 bytes, opened and scrolled to its end

Usage: bench/open_to_idle.py [--build build] [--runs 5] [--bound 120] [--cases ...]
                             [--programs tavix floor featherpad mousepad]
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

QUIET_SPAN = 0.200
QUIET_CPU = 0.002
SAMPLE = 0.010
MIB = 1 << 20

CGI_LINES = [
    b"#!/usr/bin/perl",
    b"use strict;",
    b'print "Content-type: text/html\\n\\n";',
    b"my %form = map { split /=/, $_, 2 } split /&/, $ENV{'QUERY_STRING'};",
    b"",
    b'print "<p>\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD $form{\'name\'}</p>";',
    b'    foreach my $row (@rows) { print "<tr><td>$row->[0]</td><td>$row->[1]</td></tr>"; }',
    b"}",
]


def cgi_like_text(size, line_end=b"\n"):
    """Perl CGI lines of mixed length, whole rounds of them until size bytes are reached."""
    block = b"".join(line + line_end for line in CGI_LINES)
    return block * -(-size // len(block))


def is_lead_byte(byte):
    return 0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC


def cut_at_characters(data, width):
    """data in pieces of about width bytes, never between a lead byte and its trail."""
    pieces = []
    start = 0
    while start < len(data):
        end = min(start + width, len(data))
        i = start
        while i < end:
            i += 2 if is_lead_byte(data[i]) else 1
        pieces.append(data[start:i])
        start = i
    return pieces


def long_line(size):
    """One line of exactly size bytes without a break, cut at a character boundary."""
    text = cgi_like_text(size + 1024, b" ")
    return cut_at_characters(text, size)[0]


def write_cases(folder):
    line = long_line(1_000_000)
    contents = {
        "empty": b"",
        "10mib": cgi_like_text(10 * MIB),
        "100mib": cgi_like_text(100 * MIB),
        "line": line + b"\n",
        "lines": b"".join(piece + b"\n" for piece in cut_at_characters(line, 100)),
    }
    paths = {}
    for case, data in contents.items():
        paths[case] = os.path.join(folder, f"cgi_{case}.pl")
        with open(paths[case], "wb") as out:
            out.write(data)
    return paths


SCROLLED = {"line", "lines"}
ALL_CASES = ["empty", "10mib", "100mib", "line", "lines"]


# --- the programs -------------------------------------------------------------------------

class Program:
    def __init__(self, key, label, argv_of):
        self.key = key
        self.label = label
        self.argv_of = argv_of  # the file's path -> the command line
        self.home = None  # the program's own HOME, made for the run


def programs_found(build, wanted):
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = build if os.path.isabs(build) else os.path.join(repo, build)
    tavix = os.path.join(build, "bin", "Tavix")
    floor = os.path.join(build, "tavix_floor")
    known = {
        "tavix": ("Tavix", tavix if os.access(tavix, os.X_OK) else None,
                  lambda exe, path: [exe, path]),
        "floor": ("floor", floor if os.access(floor, os.X_OK) else None,
                  lambda exe, path: [exe, path]),
        "featherpad": ("FeatherPad", shutil.which("featherpad"),
                       lambda exe, path: [exe, path]),
        # The encoding is named, as a user of Shift-JIS files would, so no dialog asks for it.
        "mousepad": ("Mousepad", shutil.which("mousepad"),
                     lambda exe, path: [exe, "--disable-server", "--encoding=SHIFT_JIS", path]),
    }
    found = []
    for key in wanted:
        label, exe, argv = known[key]
        if exe is None:
            hint = "build the project with the benchmarks" if key in ("tavix", "floor") \
                else f"apt-get install {key}"
            print(f"skipping {label}: not found ({hint})", flush=True)
            continue
        found.append(Program(key, label, lambda path, exe=exe, argv=argv: argv(exe, path)))
    return found


# --- X server -----------------------------------------------------------------------------

class Display:
    """One Xvfb (on a display number it picks itself) with openbox."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode()
        self.wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=self.name),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)

    def close(self):
        for process in (self.wm, self.server):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def xdotool(display, *args):
    result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip()


def visible_windows(display, pid):
    """The viewable windows of the process that have a name."""
    return xdotool(display.name, "search", "--onlyvisible", "--pid", str(pid), "--name", ".").split()


def titled_window(display, pid, pattern):
    """A viewable window of the process whose name holds pattern, or None. (xdotool's own
    --name match also hits the window of Tavix's splash, so the names are compared here.)"""
    for window in visible_windows(display, pid):
        if re.search(pattern, xdotool(display.name, "getwindowname", window)):
            return window
    return None


# --- readings from /proc ------------------------------------------------------------------

class CpuClock:
    """CPU seconds of some processes together, all their threads, each thread's time counted
    from the first reading (a thread that ends keeps what it had)."""

    def __init__(self, *pids):
        self.pids = pids
        self.threads = {}
        self.total = 0.0

    def read(self):
        """None once the first process has gone."""
        for index, pid in enumerate(self.pids):
            try:
                tids = os.listdir(f"/proc/{pid}/task")
            except OSError:
                if index == 0:
                    return None
                continue
            for tid in tids:
                try:
                    with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                        ns = int(f.read().split()[0])
                except (OSError, ValueError, IndexError):
                    continue
                self.total += (ns - self.threads.get(tid, ns)) / 1e9
                self.threads[tid] = ns
        return self.total


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


# --- one run ------------------------------------------------------------------------------

class Stopped(Exception):
    def __init__(self, text):
        super().__init__(text)
        self.text = text


def wait_idle(process, clock, since, deadline):
    """The first sample time >= since that opens a quiet span; returns it once the span is over."""
    samples = []
    while True:
        now = time.monotonic()
        if process.poll() is not None:
            raise Stopped(f"exited ({process.returncode})")
        if now > deadline:
            raise Stopped("over")
        cpu = clock.read()
        if cpu is None:
            raise Stopped("exited")
        samples.append((now, cpu))
        # Spans that end by now are judged oldest first; a loud one is done with.
        while now - samples[0][0] >= QUIET_SPAN:
            start_time, start_cpu = samples[0]
            if start_time >= since and cpu - start_cpu < QUIET_CPU:
                return start_time
            samples.pop(0)
        time.sleep(SAMPLE)


def environment(program, display):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "QT_", "DBUS_", "GTK_", "WAYLAND"))}
    home = program.home
    env.update({
        "DISPLAY": display.name,
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "QT_QPA_PLATFORM": "xcb",
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-session-bus"),
        "NO_AT_BRIDGE": "1",
        "GSETTINGS_BACKEND": "memory",
        "LANG": "ja_JP.UTF-8",
    })
    return env


def run_once(program, display, path, scroll, bound):
    """(seconds, resident MiB, scroll seconds or None); raises Stopped."""
    env = environment(program, display)
    pattern = re.escape(os.path.basename(path))
    start = time.monotonic()
    deadline = start + bound
    process = subprocess.Popen(program.argv_of(path), env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        # Any named window first: a program may name its window after the file only once the
        # file is in. One that goes idle twice without such a window has refused the file
        # (FeatherPad past 100 MiB).
        while not visible_windows(display, process.pid):
            if process.poll() is not None:
                raise Stopped(f"exited ({process.returncode})")
            if time.monotonic() > deadline:
                raise Stopped("over")
            time.sleep(SAMPLE)
        clock = CpuClock(process.pid, display.server.pid)
        idle = wait_idle(process, clock, time.monotonic(), deadline)
        window = titled_window(display, process.pid, pattern)
        if window is None:
            idle = wait_idle(process, clock, time.monotonic(), deadline)
            window = titled_window(display, process.pid, pattern)
        if window is None:
            titles = [xdotool(display.name, "getwindowname", w) for w in visible_windows(display, process.pid)]
            raise Stopped(f"did not open the file (windows titled {titles})")
        resident = resident_mib(process.pid)
        scrolled = None
        if scroll:
            # A start-up window (Tavix's splash) goes first, so that its closing is not timed.
            while len(visible_windows(display, process.pid)) > 1:
                if time.monotonic() > deadline:
                    raise Stopped("over")
                time.sleep(SAMPLE)
            xdotool(display.name, "windowactivate", "--sync", window)
            wait_idle(process, clock, time.monotonic(), time.monotonic() + bound)
            pressed = time.monotonic()
            xdotool(display.name, "key", "--delay", "0", "ctrl+End")
            scrolled = wait_idle(process, clock, pressed, pressed + bound) - pressed
        return idle - start, resident, scrolled
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


# --- the whole run ------------------------------------------------------------------------

def fmt(value, digits=3):
    return "-" if value is None else f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build folder (relative to the repository)")
    parser.add_argument("--runs", type=int, default=5, help="counted runs after one warm-up")
    parser.add_argument("--bound", type=float, default=120.0, help="seconds a run may take")
    parser.add_argument("--cases", nargs="+", default=ALL_CASES, choices=ALL_CASES)
    parser.add_argument("--programs", nargs="+", default=["tavix", "floor", "featherpad", "mousepad"],
                        choices=["tavix", "floor", "featherpad", "mousepad"])
    args = parser.parse_args()

    for tool in ("Xvfb", "openbox", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (scripts/install-deps installs it)")
    programs = programs_found(args.build, args.programs)
    if not programs:
        sys.exit("no program to measure")
    cases = list(args.cases)
    if "empty" not in cases:
        cases.insert(0, "empty")  # the memory baseline

    folder = tempfile.mkdtemp(prefix="tavix-open-to-idle-")
    display = None
    try:
        for program in programs:
            program.home = os.path.join(folder, "home-" + program.key)
            os.makedirs(os.path.join(program.home, "runtime"), mode=0o700)
        paths = write_cases(folder)
        display = Display()
        print(f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {os.cpu_count()} cores, "
              f"load {os.getloadavg()[0]:.1f}; {args.runs} counted runs after one warm-up, "
              f"bound {args.bound:.0f} s", flush=True)
        results = {}
        for case in cases:
            scroll = case in SCROLLED
            print(f"\n{case} ({os.path.getsize(paths[case])} bytes), load {os.getloadavg()[0]:.1f}", flush=True)
            runs = {p.key: [] for p in programs}
            stopped = {}
            for round_number in range(args.runs + 1):
                for program in programs:
                    if program.key in stopped:
                        continue
                    tag = "warm-up" if round_number == 0 else f"run {round_number}"
                    try:
                        seconds, resident, scrolled = run_once(program, display, paths[case], scroll, args.bound)
                    except Stopped as stop:
                        stopped[program.key] = f"over {args.bound:.0f} s" if stop.text == "over" else stop.text
                        print(f"  {tag:7s} {program.label:10s} {stopped[program.key]}", flush=True)
                        continue
                    print(f"  {tag:7s} {program.label:10s} {seconds:8.3f} s  {resident:8.1f} MiB"
                          + (f"  scroll {scrolled:7.3f} s" if scroll else ""), flush=True)
                    if round_number > 0:
                        runs[program.key].append((seconds, resident, scrolled))
            results[case] = (runs, stopped)
            report_case(case, programs, results, scroll)
        report_summary(cases, programs, results)
    finally:
        if display is not None:
            display.close()
        shutil.rmtree(folder, ignore_errors=True)


def medians(case, key, results):
    runs, stopped = results[case]
    if key in stopped or not runs.get(key):
        return None
    seconds = statistics.median(r[0] for r in runs[key])
    resident = statistics.median(r[1] for r in runs[key])
    scrolled = statistics.median(r[2] for r in runs[key]) if runs[key][0][2] is not None else None
    total = statistics.median(r[0] + r[2] for r in runs[key]) if scrolled is not None else seconds
    empty = medians("empty", key, results) if case != "empty" else None
    above = resident - empty["resident"] if empty else None
    slower = total - empty["seconds"] if empty else None
    return {"seconds": seconds, "resident": resident, "scrolled": scrolled, "total": total, "above": above,
            "slower": slower}


def ratio(value, base):
    return None if value is None or base is None or base == 0 else value / base


def report_case(case, programs, results, scroll):
    floor = medians(case, "floor", results)
    print(f"  medians of {case}:", flush=True)
    for program in programs:
        m = medians(case, program.key, results)
        if m is None:
            print(f"    {program.label:10s} {results[case][1].get(program.key, 'no runs')}", flush=True)
            continue
        line = f"    {program.label:10s} open {m['seconds']:.3f} s"
        if scroll:
            line += f", scroll {m['scrolled']:.3f} s, together {m['total']:.3f} s"
        if m["slower"] is not None:
            line += f" ({m['slower']:.3f} s above empty)"
        line += f"; {m['resident']:.1f} MiB resident"
        if m["above"] is not None:
            line += f", {m['above']:.1f} MiB above empty"
        if floor and program.key != "floor":
            line += f"; time/floor {fmt(ratio(m['total'], floor['total']))}"
            if m["slower"] is not None:
                line += f" ({fmt(ratio(m['slower'], floor['slower']))} above empty)"
            if m["above"] is not None:
                line += f", memory/floor {fmt(ratio(m['above'], floor['above']))}"
        print(line, flush=True)


def report_summary(cases, programs, results):
    print("\nsummary: median seconds to idle (open + scroll for line, lines) / MiB above empty", flush=True)
    print("case    " + "".join(f"{p.label:>22s}" for p in programs) + "   Tavix/floor time, memory")
    for case in cases:
        cells = []
        for program in programs:
            m = medians(case, program.key, results)
            if m is None:
                # The short form of why: "over 120 s", "exited", "did not open the file".
                cells.append(f"{results[case][1].get(program.key, '-').split(' (')[0]:>22s}")
            else:
                above = "" if m["above"] is None else f" / {m['above']:.0f}"
                cells.append(f"{m['total']:>14.3f}{above:>8s}")
        t, f = medians(case, "tavix", results), medians(case, "floor", results)
        tail = ""
        if t and f:
            tail = f"   {fmt(ratio(t['total'], f['total']))}, {fmt(ratio(t['above'], f['above']))}"
        print(f"{case:8s}" + "".join(cells) + tail, flush=True)
    if "line" in cases and "lines" in cases:
        for program in programs:
            line, lines = medians("line", program.key, results), medians("lines", program.key, results)
            if line and lines:
                print(f"{program.label} 1 MB line / 100-byte lines, open + scroll: "
                      f"{line['total'] / lines['total']:.2f}", flush=True)

if __name__ == "__main__":
    main()
