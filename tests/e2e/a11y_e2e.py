#!/usr/bin/env python3
"""End-to-end run of what a screen reader gets from the editor: its own X server with openbox,
a private D-Bus session bus with the AT-SPI registry on it, and the editor's text read, its
caret and selection followed, and a typed key seen, all through AT-SPI (libatspi).

Usage: a11y_e2e.py PATH_TO_Tavix. Run from the build folder: a failing run leaves a screenshot
there and prints its path. Exits 77 (skipped) when a tool or module it needs is missing.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import warnings

from xsession import (XServer, bound_run, home_session_env, skipped_for, start_session_bus,
                      wait_until)

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SYSTEM_PYTHON = "/usr/bin/python3"
# The whole run ends itself before CTest's timeout would kill it without cleaning up.
RUN_SECONDS = 60
# A text query answers at once; one that does not has hung the editor.
QUERY_MS = 5000
DEFAULT_QUERY_MS = 800

# Perl lines in code page 932 with 日本語 (93 FA 96 7B 8C EA), the NEC duplicate ED 40 (纊, which
# FA 5C also gives), a lone CR inside a line, LF and CR LF line ends, a final 0x1A.
FILE = (b'# \x93\xfa\x96\x7b\x8c\xea\n'
        b'print "\xed\x40";\r\n'
        b'a\rb\n'
        b'end\r\n\x1a')
# What a screen reader reads: the characters the view shows, one "\n" a line, and the lone CR
# as the control picture the view's "CR" mark stands for.
SHOWN = '# 日本語\nprint "纊";\na\u240db\nend\n'

tavix_exe = None
Atspi = None
GLib = None


class Desktop:
    """Xvfb, openbox, a session bus of our own with the accessibility bus on it, and the
    editor on the fixture, in a temporary home whose folders nothing else uses."""

    def __init__(self):
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="tavix-a11y-e2e-")
        self.xserver = None
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        self.xserver = XServer(self.root)
        self.env, _, runtime = home_session_env(
            self.root, self.xserver.name,
            drop=("AT_SPI_BUS_ADDRESS", "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                  "QT_IM_MODULE"))
        self.docs = os.path.join(self.root, "docs")
        os.makedirs(self.docs)

        address = start_session_bus(self._spawn, runtime)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The launcher starts the accessibility bus and the registry on it, and names that
        # bus on the session bus and on the root window, where libatspi looks for it.
        self._spawn([BUS_LAUNCHER, "--launch-immediately"])
        self._spawn(["openbox"])
        # libatspi reads the bus address from this process's environment.
        os.environ.update(DISPLAY=self.env["DISPLAY"], DBUS_SESSION_BUS_ADDRESS=address)
        wait_until(self._a11y_bus_answers, "the accessibility bus")
        # What a running screen reader sets, and what makes the editor offer its objects.
        if self._dbus_send("org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                           "string:IsEnabled", "variant:boolean:true") is None:
            raise AssertionError("the accessibility bus did not take IsEnabled")

        path = os.path.join(self.docs, "a.pl")
        with open(path, "wb") as f:
            f.write(FILE)
        program_dir = os.path.join(self.root, "program")
        os.makedirs(program_dir)
        exe = os.path.join(program_dir, "Tavix")
        shutil.copy2(tavix_exe, exe)
        self.log_path = os.path.join(self.root, "editor.log")
        with open(self.log_path, "wb") as log:
            self.editor = self._spawn([exe, path], stdout=log, stderr=subprocess.STDOUT,
                                      cwd=self.docs)

    def _spawn(self, command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=None):
        process = subprocess.Popen(command, env=self.env, stdout=stdout, stderr=stderr, cwd=cwd,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def _dbus_send(self, method, *args):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", method, *args], env=self.env,
                                capture_output=True, text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def _a11y_bus_answers(self):
        return "unix:" in (self._dbus_send("org.a11y.Bus.GetAddress") or "")


    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                timeout=10)
        if result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def windows(self):
        """The editor's visible windows."""
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.editor.pid)],
                              env=self.env, capture_output=True, text=True, timeout=10).stdout.split()

    def only_window(self):
        """The editor's one visible window when the main window is all it shows."""
        shown = self.windows()
        if len(shown) != 1:
            return None
        name = self.xdotool("getwindowname", shown[0])
        return shown[0] if name.startswith("Tavixpad") else None

    def message_box(self):
        """The editor's message box once it shows (menus are override-redirect windows)."""
        for wid in self.windows():
            info = subprocess.run(["xwininfo", "-id", wid], env=self.env, capture_output=True,
                                  text=True, timeout=10).stdout
            if ("Override Redirect State: no" in info
                    and self.xdotool("getwindowname", wid).rstrip("\n") == "Tavix"):
                return wid
        return None

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def screenshot(self, name):
        path = os.path.join(os.getcwd(), f"a11y-failure-{name}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print(f"\nscreen at the failure of {name}: {path}", file=sys.stderr)
        print("the editor's output:\n" + self.output(), file=sys.stderr)

    def close(self):
        # Each process leads a group of its own: the bus launcher's buses and registry end too.
        for process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            if process.stdout:
                process.stdout.close()
        if self.xserver:
            self.xserver.stop()
        shutil.rmtree(self.root, ignore_errors=True)


def descendants(node, depth=0):
    """The accessible objects under node, depth first; a child that goes meanwhile is skipped."""
    if depth > 30:
        return
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def editor_text_object(pid):
    """The editable text object of the editor's process, once it holds text."""
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        for node in descendants(app):
            try:
                if ("EditableText" in node.get_interfaces()
                        and Atspi.Text.get_character_count(node) > 0):
                    return node
            except GLib.Error:
                continue
    return None


class ScreenReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        try:
            cls.text = wait_until(lambda: editor_text_object(cls.desktop.editor.pid),
                                  "the editor's text over AT-SPI")
            # The splash takes the first key: wait until the main window is all there is.
            wid = wait_until(lambda: cls.desktop.only_window(), "the splash screen to go")
            cls.desktop.xdotool("windowactivate", "--sync", wid)
            wait_until(lambda: cls.text.get_state_set().contains(Atspi.StateType.FOCUSED),
                       "the text to have the focus")
            # What a screen reader speaks as the user types: the text's change events.
            cls.heard = []
            cls.listener = Atspi.EventListener.new(
                lambda event: cls.heard.append((event.type, event.detail1, event.any_data)))
            for kind in ("object:text-changed:insert", "object:text-changed:delete"):
                cls.listener.register(kind)
        except BaseException:
            cls.desktop.screenshot("start")
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def run(self, result=None):
        failures = len(result.failures) + len(result.errors) if result else 0
        outcome = super().run(result)
        if result and len(result.failures) + len(result.errors) > failures:
            self.desktop.screenshot(self._testMethodName)
        return outcome

    def all_text(self):
        return Atspi.Text.get_text(self.text, 0, -1)

    def caret(self):
        return Atspi.Text.get_caret_offset(self.text)

    def selection(self):
        if Atspi.Text.get_n_selections(self.text) == 0:
            return None
        selected = Atspi.Text.get_selection(self.text, 0)
        return selected.start_offset, selected.end_offset

    def changes_heard(self):
        """The text changes told so far; events reach the listener only while GLib runs."""
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        return self.heard

    def key(self, *keys):
        self.desktop.xdotool("key", "--delay", "30", *keys)

    def test_1_text_is_what_the_view_shows(self):
        self.assertEqual(self.all_text(), SHOWN)
        # A line as a screen reader reads the line under the caret (Qt's bridge answers the
        # older call by boundary, not the one by granularity).
        start = SHOWN.index("print")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            line = Atspi.Text.get_text_at_offset(self.text, start + 2,
                                                 Atspi.TextBoundaryType.LINE_START)
        self.assertEqual((line.content, line.start_offset), ('print "纊";\n', start))

    def answered(self, call, what):
        """The answer of a query that must come at once: a query that hangs the editor times
        out and fails here instead of stopping the run."""
        Atspi.set_timeout(QUERY_MS, -1)
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                return call()
        except GLib.Error as error:
            self.fail(f"{what} got no answer within {QUERY_MS} ms: {error.message}")
        finally:
            Atspi.set_timeout(DEFAULT_QUERY_MS, -1)

    def test_1b_words_runs_and_states(self):
        # The word a screen reader asks for as the caret comes back to the start, and one in
        # Japanese, by the editor's word rule.
        word = self.answered(lambda: Atspi.Text.get_text_at_offset(
            self.text, 0, Atspi.TextBoundaryType.WORD_START), "the word at offset 0")
        self.assertEqual((word.content, word.start_offset, word.end_offset), ("#", 0, 1))
        word = self.answered(lambda: Atspi.Text.get_text_at_offset(
            self.text, 3, Atspi.TextBoundaryType.WORD_START), "the word in Japanese")
        self.assertEqual((word.content, word.start_offset, word.end_offset), ("日本語", 2, 5))
        # The run of one look around an offset holds its whole line, the last character too.
        start = SHOWN.index("print")
        attributes, run_start, run_end = self.answered(
            lambda: Atspi.Text.get_attribute_run(self.text, start + 3, False), "the attribute run")
        self.assertEqual((run_start, run_end), (start, start + len('print "纊";\n')))
        self.assertTrue(attributes)
        states = self.text.get_state_set()
        self.assertTrue(states.contains(Atspi.StateType.EDITABLE))
        self.assertTrue(states.contains(Atspi.StateType.MULTI_LINE))
        self.assertFalse(states.contains(Atspi.StateType.READ_ONLY))

    def test_2_caret_and_selection_follow_the_keys(self):
        self.key("ctrl+End")
        wait_until(lambda: self.caret() == len(SHOWN), "the caret at the end")
        self.key("Up", "Home")
        last_line = SHOWN.rindex("end")
        wait_until(lambda: self.caret() == last_line, "the caret at the start of the last line")
        self.key("ctrl+Home")
        wait_until(lambda: self.caret() == 0, "the caret at the start")
        # Down to the line with the lone CR, then over "a", the CR and "b".
        self.key("Down", "Down", "shift+Right", "shift+Right", "shift+Right")
        start = SHOWN.index("a\u240d")
        wait_until(lambda: self.selection() == (start, start + 3), "three characters selected")
        self.assertEqual(self.caret(), start + 3)
        self.assertEqual(Atspi.Text.get_text(self.text, start, start + 3), "a\u240db")

    def test_3_typing_is_heard(self):
        self.key("ctrl+Home", "End")
        line_end = SHOWN.index("\n")
        wait_until(lambda: self.caret() == line_end, "the caret at the end of line 1")
        self.key("x")
        typed = SHOWN[:line_end] + "x" + SHOWN[line_end:]
        wait_until(lambda: self.all_text() == typed, "the typed x in the text")
        self.assertEqual(self.caret(), line_end + 1)
        wait_until(self.changes_heard, "the insertion to be told")
        self.assertEqual(self.changes_heard(), [("object:text-changed:insert", line_end, "x")])
        # A line split inside the lone CR's line, and both keys taken back.
        middle = SHOWN.index("\u240d")
        self.key("Down", "Down", "Home", "Right", "Return")
        split = typed[:middle + 1] + "\n" + typed[middle + 1:]
        wait_until(lambda: self.all_text() == split, "the line split at the lone CR")
        self.key("BackSpace", "ctrl+Home", "End", "BackSpace")
        wait_until(lambda: self.all_text() == SHOWN, "the text as it was")

    def test_4_editor_ends_cleanly_while_read(self):
        # Its accessible objects go with their windows; under the sanitizers an exit status
        # of 0 also says nothing leaked or was used after it went.
        self.key("alt+f")
        wait_until(lambda: len(self.desktop.windows()) > 1, "the File menu")
        self.key("x")
        question = wait_until(self.desktop.message_box, "the question whether to save")
        self.desktop.xdotool("windowactivate", "--sync", question)
        self.key("n")
        editor = self.desktop.editor
        wait_until(lambda: editor.poll() is not None, "the editor to end")
        self.assertEqual(editor.returncode, 0, self.desktop.output())


def main():
    global tavix_exe, Atspi, GLib
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    tavix_exe = os.path.abspath(sys.argv[1])
    tools = ("Xvfb", "xdpyinfo", "xdotool", "xwininfo", "import", "openbox", "dbus-daemon",
             "dbus-send")
    missing = [tool for tool in tools if not shutil.which(tool)]
    if not os.access(BUS_LAUNCHER, os.X_OK):
        missing.append(BUS_LAUNCHER)
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi as atspi, GLib as glib
        Atspi, GLib = atspi, glib
    except ImportError:
        # python3-gi is a module of the system's Python; another python3 first on PATH
        # lacks it.
        if sys.executable != SYSTEM_PYTHON and os.access(SYSTEM_PYTHON, os.X_OK):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__), *sys.argv[1:]])
        missing.append("python3-gi")
    except ValueError:
        missing.append("gir1.2-atspi-2.0")
    if (code := skipped_for(missing)) is not None:
        return code
    bound_run(RUN_SECONDS)
    program = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
