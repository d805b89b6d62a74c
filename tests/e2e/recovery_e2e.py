#!/usr/bin/env python3
"""Typed work survives a crash: the built editor is typed into under Xvfb and killed with
SIGKILL at random moments; its recovery file must then hold the text as it was typed up to
some key, and at least up to the last key sent 2 s before the kill. A restart offers the
text, and saved it is the file. Also with two editors running (only the killed one's work is
offered), and on a small tmpfs that fills up (nothing but the recovery file is lost).

Usage: recovery_e2e.py PATH_TO_Tavix [--runs N] [--seed S] [unittest arguments]. Exits 77
(skipped) when one of the X tools it needs is missing.
"""

import argparse
import contextlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from xsession import (XServer, bound_run, file_bytes, skipped_for, wait_until,
                      with_display_suppressions)

# Everything sent this long before the kill must be in the recovery file.
GUARANTEE_SECONDS = 2.0
KEYS = "abcdefghijklmnopqrstuvwxyz"
BASE = b"use strict;\n"

tavix_exe = None
display = None
runs = 24
seed = None
run_seconds = 280


def parse_recovery(data):
    """The fields of a recovery file as a dict, or None when it is not whole."""
    match = re.match(rb"Tavix recovery 1\n", data)
    if not match:
        return None
    at = match.end()
    fields = {}

    def line(name):
        nonlocal at
        prefix = name + b" "
        end = data.find(b"\n", at)
        if not data.startswith(prefix, at) or end < 0:
            raise ValueError(name)
        value = data[at + len(prefix):end]
        at = end + 1
        return value

    def counted(name):
        nonlocal at
        count = int(line(name))
        value = data[at:at + count]
        if len(value) != count or data[at + count:at + count + 1] != b"\n":
            raise ValueError(name)
        at += count + 1
        return value

    try:
        fields["path"] = counted(b"path")
        fields["title"] = counted(b"title")
        fields["form"] = line(b"form")
        fields["identity"] = line(b"identity")
        fields["text"] = counted(b"text")
    except ValueError:
        return None
    return fields if data[at:] == b"end\n" else None


def x_env(extra=None):
    env = dict(os.environ)
    env["DISPLAY"] = display.name
    env.pop("QT_QPA_PLATFORM", None)
    env.update(extra or {})
    return env


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], env=x_env(), capture_output=True, text=True,
                            timeout=10)
    if check and result.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


class Editor:
    """One editor process with a home and a state folder given to it, so that several runs
    (and several editors at once) share one recovery folder."""

    def __init__(self, program, home, state, docs, *args):
        os.makedirs(home, exist_ok=True)
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = x_env({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                     "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                     "XDG_RUNTIME_DIR": runtime, "XDG_STATE_HOME": state})
        # The sanitizer builds' options, as tests/e2e/run_e2e.py sets them for a real display.
        if "LSAN_OPTIONS" in env:
            env["LSAN_OPTIONS"] = with_display_suppressions(env["LSAN_OPTIONS"], home)
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        self.log_path = os.path.join(home, f"editor-{time.monotonic_ns()}.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([program, *args], cwd=docs, env=env, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        self.main = None

    def windows(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the editor ended with status {self.process.returncode}:\n"
                                 + (file_bytes(self.log_path) or b"").decode(errors="replace"))
        return xdotool("search", "--onlyvisible", "--pid", str(self.process.pid),
                       check=False).split()

    def name_of(self, wid):
        return xdotool("getwindowname", wid, check=False).rstrip("\n")

    def wait_main(self):
        self.main = wait_until(
            lambda: next((w for w in self.windows() if self.name_of(w).startswith("Tavixpad")),
                         None), "the main window")

    def wait_alone(self):
        """Waits until the main window is the only one: the splash screen (which a key ends
        at once) and any question gone."""
        def alone():
            if self.windows() == [self.main]:
                return True
            self.key("shift")
            return False
        wait_until(alone, "the editor's other windows to go")

    def is_dialog(self, wid):
        kind = subprocess.run(["xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"], env=x_env(),
                              capture_output=True, text=True, timeout=10).stdout
        return "_NET_WM_WINDOW_TYPE_DIALOG" in kind

    def wait_question(self):
        # The splash screen bears the program's name too and goes just before the question.
        return wait_until(lambda: next((w for w in self.windows()
                                        if w != self.main and self.name_of(w) == "Tavix"
                                        and self.is_dialog(w)), None),
                          "a question")

    def focus(self, wid=None):
        xdotool("windowfocus", "--sync", wid or self.main)

    def key(self, *keys):
        xdotool("key", "--delay", "0", *keys)

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()


def recovery_files(folder):
    """The recovery files in the folder, by name."""
    try:
        names = os.listdir(folder)
    except FileNotFoundError:
        return {}
    return {name: file_bytes(os.path.join(folder, name))
            for name in names if name.endswith(".recovery")}


class Typist:
    """Types keys into an editor and keeps, for each key, when it had been sent."""

    def __init__(self, editor, rng):
        self.editor, self.rng = editor, rng
        self.sent = []  # (monotonic time once sent, bytes the key adds to the text)

    def type_until(self, deadline):
        while True:
            now = time.monotonic()
            if now >= deadline:
                return
            # Pauses now and then, so that kills meet both quiet times and long runs of keys.
            if self.rng.random() < 0.15:
                time.sleep(min(self.rng.uniform(0.05, 0.6), deadline - now))
                continue
            if self.rng.random() < 0.1:
                self.editor.key("Return")
                added = b"\r\n"
            else:
                letter = self.rng.choice(KEYS)
                self.editor.key(letter)
                added = letter.encode()
            self.sent.append((time.monotonic(), added))

    def text_after(self, count):
        return b"".join(added for _, added in self.sent[:count])


class RecoveryTestCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tavix-recovery-e2e-")
        self.program = os.path.join(self.root, "program", "Tavix")
        os.makedirs(os.path.dirname(self.program))
        shutil.copy2(tavix_exe, self.program)
        self.editors = []
        self.mounts = []

    def tearDown(self):
        for editor in self.editors:
            editor.kill()
        for mount in reversed(self.mounts):
            subprocess.run(["umount", mount], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def tmpfs(self, name, size):
        """A tmpfs of its own, or None when none can be mounted here."""
        path = self.folder(name)
        if os.geteuid() != 0:
            return None
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700",
                                 "tmpfs", path], capture_output=True)
        if result.returncode != 0:
            return None
        self.mounts.append(path)
        return path

    def start(self, home, state, docs, *args):
        editor = Editor(self.program, home, state, docs, *args)
        self.editors.append(editor)
        editor.wait_main()
        return editor

    def start_ready(self, home, state, docs, *args):
        editor = self.start(home, state, docs, *args)
        editor.wait_alone()
        editor.focus()
        return editor


class KillWhileTyping(RecoveryTestCase):
    def test_the_recovery_file_holds_what_was_typed_up_to_2_s_before_a_kill(self):
        rng = random.Random(seed)
        # The kill runs keep their state on a tmpfs when one can be mounted, as a small
        # state partition would; otherwise in the temporary folder.
        states = self.tmpfs("states", "16m") or self.folder("states")
        for run in range(runs):
            with self.subTest(run=run):
                self.kill_run(rng, run, os.path.join(states, f"run{run}"),
                              restart=run % 6 == 0)

    def kill_run(self, rng, run, state, restart):
        home, docs = self.folder(f"home{run}"), self.folder(f"docs{run}")
        path = os.path.join(docs, "a.pl")
        with open(path, "wb") as f:
            f.write(BASE)
        editor = self.start_ready(home, state, docs, path)
        typist = Typist(editor, rng)
        editor.key("ctrl+End")
        start = time.monotonic()
        kill_at = start + rng.uniform(0.1, 4.0)
        typist.type_until(kill_at)
        editor.kill()
        killed = time.monotonic()

        folder = os.path.join(state, "Tavix", "recovery")
        files = recovery_files(folder)
        guaranteed = sum(1 for sent, _ in typist.sent if sent <= killed - GUARANTEE_SECONDS)
        context = f"run {run}: {len(typist.sent)} keys in {killed - start:.2f} s"
        if not files:
            self.assertEqual(guaranteed, 0, f"{context}: no recovery file")
            return
        self.assertEqual(len(files), 1, context)
        record = parse_recovery(next(iter(files.values())))
        self.assertIsNotNone(record, f"{context}: a recovery file that is not whole")
        self.assertEqual(record["path"], path.encode())
        self.assertEqual(record["form"], b"unix")
        base = BASE.replace(b"\n", b"\r\n")
        typed = record["text"][len(base):]
        self.assertTrue(record["text"].startswith(base), context)
        # Some prefix of what was typed, key by key, and at least the guaranteed part.
        keys = next((count for count in range(len(typist.sent) + 1)
                     if typist.text_after(count) == typed), None)
        self.assertIsNotNone(keys, f"{context}: {typed!r} is no prefix of what was typed")
        self.assertGreaterEqual(keys, guaranteed, f"{context}: keys sent 2 s before are missing")
        if restart:
            self.restart_and_save(home, state, docs, path, record["text"])

    def restart_and_save(self, home, state, docs, path, text):
        editor = self.start(home, state, docs)
        question = editor.wait_question()
        editor.focus(question)
        editor.key("y")
        editor.wait_alone()
        editor.focus()
        before = os.stat(path).st_ino
        editor.key("ctrl+s")
        wait_until(lambda: os.stat(path).st_ino != before, f"{path} to be saved")
        self.assertEqual(file_bytes(path), text.replace(b"\r", b""))
        folder = os.path.join(state, "Tavix", "recovery")
        wait_until(lambda: not recovery_files(folder), "the saved text's recovery file to go")
        editor.kill()


class TwoEditors(RecoveryTestCase):
    def test_only_the_killed_editors_work_is_offered_while_the_other_runs(self):
        state, docs = self.folder("state"), self.folder("docs")
        folder = os.path.join(state, "Tavix", "recovery")
        paths = [os.path.join(docs, name) for name in ("a.pl", "b.pl")]
        for path in paths:
            with open(path, "wb") as f:
                f.write(BASE)
        first = self.start_ready(self.folder("home1"), state, docs, paths[0])
        first.key("ctrl+End", "a", "a")
        second = self.start_ready(self.folder("home2"), state, docs, paths[1])
        second.key("ctrl+End", "b", "b")
        texts = {BASE.replace(b"\n", b"\r\n") + b"aa", BASE.replace(b"\n", b"\r\n") + b"bb"}
        wait_until(lambda: {parse_recovery(data)["text"] for data in recovery_files(folder).values()
                            if parse_recovery(data)} == texts, "both editors' recovery files")
        owners = {name: name.split(".")[0] for name in recovery_files(folder)}
        first.kill()

        third = self.start(self.folder("home3"), state, docs)
        question = third.wait_question()
        third.focus(question)
        third.key("y")
        third.wait_alone()
        third.focus()
        # A save runs on the event loop, so every question of the start was asked before it.
        before = os.stat(paths[0]).st_ino
        third.key("ctrl+s")
        wait_until(lambda: os.stat(paths[0]).st_ino != before, "a.pl to be saved")
        third.wait_alone()
        self.assertEqual(file_bytes(paths[0]), BASE + b"aa")

        # The saved document's recovery file goes on the store's thread, after the save.
        def only_one():
            files = recovery_files(folder)
            return files if len(files) == 1 else None
        left = wait_until(only_one, "the saved document's recovery file to go")
        name, data = next(iter(left.items()))
        self.assertEqual(owners.get(name), name.split(".")[0], "the running editor's file moved")
        self.assertEqual(parse_recovery(data)["path"], paths[1].encode())
        second.windows()  # still running


class FullStateFolder(RecoveryTestCase):
    def test_a_full_disk_costs_only_the_recovery_file(self):
        state = self.tmpfs("state", "512k")
        if not state:
            self.skipTest("no tmpfs can be mounted here (needs root)")
        docs = self.folder("docs")
        path = os.path.join(docs, "a.pl")
        big = (b"x" * 99 + b"\n") * 2000
        with open(path, "wb") as f:
            f.write(big)
        folder = os.path.join(state, "Tavix", "recovery")
        editor = self.start_ready(self.folder("home"), state, docs, path)
        # Room for a small recovery file, none for the 200 KB one.
        filler = os.path.join(state, "filler")
        with open(filler, "wb") as f:
            f.write(b"\0" * (512 * 1024 - 64 * 1024))
        editor.key("ctrl+End", "b")
        # A new document typed into after it: its file comes from the same writer after the
        # big one's, so once it is there the big one's write has been tried.
        editor.key("ctrl+n")
        wait_until(lambda: editor.name_of(editor.main).endswith("Tavix1"), "the new document")
        editor.key("s")
        wait_until(lambda: [parse_recovery(data)["text"] for data in recovery_files(folder).values()]
                   == [b"s"], "the small document's recovery file")
        self.assertEqual([name for name in os.listdir(folder) if name.endswith(".tmp")], [])
        # No message, and editing goes on.
        editor.wait_alone()
        os.unlink(filler)
        editor.key("ctrl+Tab", "c")
        big_text = big.replace(b"\n", b"\r\n") + b"bc"
        wait_until(lambda: big_text in [parse_recovery(data)["text"]
                                         for data in recovery_files(folder).values()],
                   "the big document's recovery file once there is room")
        editor.kill()


def main():
    global tavix_exe, display, runs, seed
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("tavix")
    parser.add_argument("--runs", type=int, default=runs)
    parser.add_argument("--seed", type=int, default=None)
    options, rest = parser.parse_known_args()
    tavix_exe = os.path.abspath(options.tavix)
    runs = options.runs
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    print(f"recovery e2e: {runs} kill runs, --seed {seed}", file=sys.stderr)
    missing = [tool for tool in ("Xvfb", "xdpyinfo", "xdotool", "xprop") if not shutil.which(tool)]
    if (code := skipped_for(missing)) is not None:
        return code
    bound_run(max(run_seconds, runs * 12))
    folder = tempfile.mkdtemp(prefix="tavix-recovery-e2e-x-")
    try:
        display = XServer(folder)
        try:
            program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
            return 0 if program.result.wasSuccessful() else 1
        finally:
            display.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
