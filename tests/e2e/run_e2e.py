#!/usr/bin/env python3
"""End-to-end runs of the built editor: its own X server (Xvfb), the editor driven with xdotool
keys as a user would drive it, and the bytes on disk compared afterwards.

Usage: run_e2e.py PATH_TO_Tavix. Run from the build folder: a failing run leaves a screenshot
there and prints its path. Exits 77 (skipped) when one of the X tools it needs is missing.
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from xsession import (WAIT_SECONDS, XServer, bound_run, file_bytes, skipped_for, wait_until,
                      with_display_suppressions)

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
SAVE_AS_TITLE = "名前を付けて保存"
# The whole run ends itself before CTest's timeout would kill it without cleaning up.
RUN_SECONDS = 100

tavix_exe = None
display = None


def fixture_bytes(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def x_env():
    env = dict(os.environ)
    env["DISPLAY"] = display.name
    return env


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], env=x_env(), capture_output=True, text=True,
                            timeout=10)
    if check and result.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def x_tool_output(*command):
    return subprocess.run(command, env=x_env(), capture_output=True, text=True,
                          timeout=10).stdout


class Window:
    """A mapped window of the editor. Popup menus are override-redirect windows; dialogs
    and message boxes are transient for the window they belong to."""

    def __init__(self, wid, name, override_redirect, transient):
        self.wid, self.name = wid, name
        self.override_redirect, self.transient = override_redirect, transient

    def is_dialog(self):
        return self.transient and not self.override_redirect

    def is_menu(self):
        return self.override_redirect

    def __repr__(self):
        return f"{self.wid} {self.name!r}"


class Editor:
    """One run of a copy of the program in a temporary program folder, with its own home,
    profile folder and runtime folder, so that nothing of a real installation is touched."""

    def __init__(self, root, args, files):
        self.root = root
        self.program_dir = os.path.join(root, "program")
        self.config_dir = os.path.join(root, "home", ".config")
        self.docs = os.path.join(root, "docs")
        for folder in (self.program_dir, self.config_dir, self.docs):
            os.makedirs(folder)
        for name, data in files.items():
            with open(os.path.join(self.docs, name), "wb") as f:
                f.write(data)
        # A name of one of the files stands for its path.
        args = [os.path.join(self.docs, arg) if arg in files else arg for arg in args]
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        exe = os.path.join(self.program_dir, "Tavix")
        shutil.copy2(tavix_exe, exe)
        env = x_env()
        env.update(HOME=os.path.join(root, "home"), XDG_CONFIG_HOME=self.config_dir,
                   XDG_DATA_HOME=os.path.join(root, "home", ".local", "share"),
                   XDG_STATE_HOME=os.path.join(root, "home", ".local", "state"),
                   XDG_RUNTIME_DIR=runtime)
        env.pop("QT_QPA_PLATFORM", None)
        if "LSAN_OPTIONS" in env:
            env["LSAN_OPTIONS"] = with_display_suppressions(env["LSAN_OPTIONS"], root)
        if "ASAN_OPTIONS" in env:
            # libxkbcommon-x11 hands strndup names that are not NUL-terminated within the
            # bound, which strict string checks take for an overflow in the X connection.
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        self.log_path = os.path.join(root, "editor.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([exe, *args], cwd=self.docs, env=env, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        self.main = None

    def windows(self):
        """The editor's windows that are mapped: names, and whether each is a menu or a dialog."""
        if self.process.poll() is not None:
            raise AssertionError(f"the editor ended with status {self.process.returncode}:\n"
                                 + self.output())
        found = []
        for wid in xdotool("search", "--onlyvisible", "--pid", str(self.process.pid),
                           check=False).split():
            name = xdotool("getwindowname", wid, check=False).rstrip("\n")
            info = x_tool_output("xwininfo", "-id", wid)
            transient_for = x_tool_output("xprop", "-id", wid, "WM_TRANSIENT_FOR")
            found.append(Window(wid, name, "Override Redirect State: yes" in info,
                                "window id" in transient_for))
        return found

    def wait_window(self, matches, what):
        return wait_until(lambda: next((w for w in self.windows() if matches(w)), None), what)

    def wait_ready(self):
        """Waits for the main window, then for the splash to go, which would swallow the
        first key."""
        self.main = self.wait_window(lambda w: w.name.startswith("Tavixpad"), "the main window")
        wait_until(lambda: [w.wid for w in self.windows()] == [self.main.wid],
                   "the splash screen to go")
        self.focus(self.main)

    def main_title(self):
        return next((w.name for w in self.windows() if w.wid == self.main.wid), None)

    def focus(self, window):
        # No window manager runs, so the input focus is given to the window directly.
        xdotool("windowfocus", "--sync", window.wid)

    def key(self, *keys):
        xdotool("key", "--delay", "30", *keys)

    def type(self, text):
        xdotool("type", "--delay", "20", text)

    def choose_from_menu(self, menu_key, item_key):
        """Opens a menu of the menu bar with Alt and its letter, then picks an item by letter."""
        self.focus(self.main)
        self.key(f"alt+{menu_key}")
        self.wait_window(Window.is_menu, f"the menu of Alt+{menu_key}")
        self.key(item_key)
        # The item may end the program.
        wait_until(lambda: self.process.poll() is not None
                   or not any(w.is_menu() for w in self.windows()), "the menu to close")

    def wait_exit(self):
        """Waits for the editor to end; a status other than 0 fails with its output."""
        try:
            status = self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise AssertionError("the editor did not end") from None
        if status != 0:
            raise AssertionError(f"the editor ended with status {status}:\n" + self.output())

    def output(self):
        return (file_bytes(self.log_path) or b"").decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()


def screenshot(test_id):
    path = os.path.join(os.getcwd(), f"e2e-failure-{test_id.split('.')[-1]}.png")
    subprocess.run(["import", "-window", "root", path], env=x_env(), timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(f"\nscreen at the failure of {test_id}: {path}", file=sys.stderr)


class EditorTestCase(unittest.TestCase):
    @contextlib.contextmanager
    def editor(self, *args, files=None):
        """Runs the editor on a fresh temporary folder; files (name -> bytes) go to its
        docs folder first, and a name in args stands for that file's path. On a failure the
        screen is saved before everything is ended."""
        root = tempfile.mkdtemp(prefix="tavix-e2e-")
        editor = None
        try:
            editor = Editor(root, args, files or {})
            editor.wait_ready()
            yield editor
        except BaseException:
            screenshot(self.id())
            raise
        finally:
            if editor:
                editor.stop()
            shutil.rmtree(root, ignore_errors=True)

    def save_and_wait(self, editor, path):
        """Ctrl+S, then the new file in place: a save replaces the file, so its inode changes."""
        before = os.stat(path).st_ino if os.path.exists(path) else None
        editor.focus(editor.main)
        editor.key("ctrl+s")
        wait_until(lambda: os.path.exists(path) and os.stat(path).st_ino != before,
                   f"{path} to be saved")
        return file_bytes(path)


class LoadSwitchAndSave(EditorTestCase):
    def test_shift_jis_windows_file_is_saved_in_the_form_chosen_from_the_mode_menu(self):
        original = fixture_bytes("sjis_crlf_eof.pl")
        unix_form = fixture_bytes("sjis_crlf_eof.unix.pl")
        # The Windows form gives back the loaded bytes: the CR LF lines and the final 0x1A.
        steps = [("u", unix_form), ("w", original), ("u", unix_form)]
        with self.editor("a.pl", files={"a.pl": original}) as editor:
            path = os.path.join(editor.docs, "a.pl")
            self.assertEqual(editor.main_title(), "Tavixpad - a.pl")
            for item, expected in steps:
                with self.subTest(mode=item):
                    editor.choose_from_menu("m", item)
                    self.assertEqual(self.save_and_wait(editor, path), expected)


class NewDocumentSaveAs(EditorTestCase):
    def test_typed_text_is_saved_through_the_save_as_dialog(self):
        with self.editor() as editor:
            self.assertEqual(editor.main_title(), "Tavixpad - Tavix1")
            editor.type('print "hi";')
            editor.key("Return")
            editor.type("exit;")
            editor.key("Return")
            editor.key("ctrl+s")
            dialog = editor.wait_window(lambda w: w.is_dialog() and w.name == SAVE_AS_TITLE,
                                        "the Save As dialog")
            editor.focus(dialog)
            target = os.path.join(editor.docs, "new.pl")
            # The file-name field has the focus; whatever it proposes is replaced.
            editor.key("ctrl+a")
            editor.type(target)
            editor.key("Return")
            wait_until(lambda: not any(w.is_dialog() for w in editor.windows()),
                       "the Save As dialog to close")
            wait_until(lambda: os.path.exists(target), f"{target} to be written")
            self.assertEqual(file_bytes(target), b'print "hi";\nexit;\n')
            wait_until(lambda: editor.main_title() == "Tavixpad - new.pl",
                       "the window to take the file's name")


class QuitWithChanges(EditorTestCase):
    OLD = b"old line\n"
    # Answer key, file afterwards, whether the program ends.
    ANSWERS = [
        ("No", "n", OLD, True),
        ("Cancel", "Escape", OLD, False),
        ("Yes", "y", b"new old line\n", True),
    ]

    def test_each_answer_to_the_save_question(self):
        for answer, key, expected, ends in self.ANSWERS:
            with self.subTest(answer=answer), \
                    self.editor("a.pl", files={"a.pl": self.OLD}) as editor:
                path = os.path.join(editor.docs, "a.pl")
                editor.type("new ")
                editor.choose_from_menu("f", "x")
                box = editor.wait_window(lambda w: w.is_dialog() and w.name == "Tavix",
                                         "the question whether to save")
                editor.focus(box)
                editor.key(key)
                if ends:
                    editor.wait_exit()
                    self.assertEqual(file_bytes(path), expected)
                    profile = file_bytes(os.path.join(editor.config_dir, "Tavix.INI")) or b""
                    self.assertIn(b"File1=" + path.encode(), profile)
                    continue
                wait_until(lambda: [w.wid for w in editor.windows()] == [editor.main.wid],
                           "the question to go")
                self.assertEqual(file_bytes(path), expected)
                # Still running, with the changes: a save writes them, and then the exit
                # asks nothing.
                self.assertEqual(self.save_and_wait(editor, path), b"new old line\n")
                editor.choose_from_menu("f", "x")
                editor.wait_exit()


def prlimit(pid, **limits):
    """Sets the running editor's soft limits, as `ulimit -S` would have before its start."""
    args = [f"--{name}={value}:" for name, value in limits.items()]
    subprocess.run(["prlimit", "--pid", str(pid), *args], check=True, timeout=10)


def reserved_descriptors(pid):
    """The editor's descriptors on /dev/null: the reserve it keeps for a report at its limit."""
    folder = f"/proc/{pid}/fd"
    count = 0
    for fd in os.listdir(folder):
        with contextlib.suppress(OSError):
            count += os.readlink(os.path.join(folder, fd)) == "/dev/null"
    return count


class SaveUnderLimits(EditorTestCase):
    OLD = b"old line\n" * 600   # 5400 bytes

    def save_fails(self, editor, path):
        """Ctrl+S while a limit holds: the error box names the file and its cause, the editor
        stays, and the file is untouched."""
        editor.focus(editor.main)
        editor.key("ctrl+s")
        box = editor.wait_window(lambda w: w.is_dialog() and w.name == "Tavix", "the error box")
        editor.focus(box)
        editor.key("Return")
        wait_until(lambda: [w.wid for w in editor.windows()] == [editor.main.wid],
                   "the error box to go")
        self.assertIsNone(editor.process.poll(), editor.output())
        self.assertEqual(file_bytes(path), self.OLD)

    def test_a_file_size_limit_is_a_full_disk_and_the_editor_goes_on(self):
        with self.editor("a.pl", files={"a.pl": self.OLD}) as editor:
            path = os.path.join(editor.docs, "a.pl")
            editor.type("x")
            # The limit meets the replacement's write: SIGXFSZ would end the program.
            prlimit(editor.process.pid, fsize=4096)
            self.save_fails(editor, path)
            prlimit(editor.process.pid, fsize="unlimited")
            self.assertEqual(self.save_and_wait(editor, path), b"x" + self.OLD)

    # The undefined-behaviour sanitizer checks a dynamic type by reading its vtable through a
    # pipe of its own; with no descriptor left that pipe fails and every such check reports an
    # invalid vptr, which no suppression reaches. The normal build runs this test.
    @unittest.skipIf("UBSAN_OPTIONS" in os.environ, "the sanitizer itself needs descriptors")
    def test_an_open_files_limit_during_saves_is_reported_and_the_editor_goes_on(self):
        with self.editor("a.pl", files={"a.pl": self.OLD}) as editor:
            path = os.path.join(editor.docs, "a.pl")
            editor.type("x")
            pid = editor.process.pid
            for attempt in range(5):
                with self.subTest(attempt=attempt):
                    # No descriptor free below the limit: the save's first open fails.
                    open_now = max(int(fd) for fd in os.listdir(f"/proc/{pid}/fd")) + 1
                    prlimit(pid, nofile=open_now)
                    self.save_fails(editor, path)
                    prlimit(pid, nofile=1024)
                    # With room again, the editor takes its reserve back when it is idle.
                    editor.key("shift")
                    wait_until(lambda: reserved_descriptors(pid) >= 16, "the reserve to be taken again")
            self.assertEqual(self.save_and_wait(editor, path), b"x" + self.OLD)


def main():
    global tavix_exe, display
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    tavix_exe = os.path.abspath(sys.argv[1])
    tools = ("Xvfb", "xdpyinfo", "xdotool", "xprop", "xwininfo", "import")
    missing = [tool for tool in tools if not shutil.which(tool)]
    if (code := skipped_for(missing)) is not None:
        return code
    bound_run(RUN_SECONDS)
    folder = tempfile.mkdtemp(prefix="tavix-e2e-x-")
    try:
        display = XServer(folder)
        try:
            program = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]], exit=False)
            return 0 if program.result.wasSuccessful() else 1
        finally:
            display.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
