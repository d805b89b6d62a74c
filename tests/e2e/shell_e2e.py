#!/usr/bin/env python3
"""End-to-end run of the desktop integration under its own X server and window manager: the
desktop entry the editor writes is validated and its own Exec line is run for files while
the editor runs and while it does not, two launchers at once start one editor, files dragged
from another program onto the window open in order, and a print request reaches the
default printer when a print server runs.

Usage: shell_e2e.py BIN_DIR DRAG_SOURCE. Exits 77 (skipped) when an X tool it needs is missing.
Everything runs in a temporary home, data, configuration and runtime folder; the program is
copied into a folder whose name needs quoting, so the Exec line's quoting is what runs it.
"""

import contextlib
import functools
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import xsession
from xsession import XServer, file_bytes as read, with_display_suppressions

WAIT_SECONDS = 20.0
wait_until = functools.partial(xsession.wait_until, timeout=WAIT_SECONDS)

bin_dir = None
drag_source = None
display = None


class Session:
    """An Xvfb with openbox, and the folders of one user's desktop."""

    def __init__(self):
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="tavix-shell-e2e-")
        self.xserver = XServer(self.root)
        self.display = self.xserver.name
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.data = os.path.join(self.home, ".local", "share")
        self.runtime = os.path.join(self.root, "runtime")
        self.docs = os.path.join(self.root, "docs")
        self.program_dir = os.path.join(self.root, 'prog "dir" $HOME %F')
        for folder in (self.config, self.docs, self.program_dir):
            os.makedirs(folder)
        os.makedirs(self.runtime, mode=0o700)
        for name in ("Tavix", "tavix-launch"):
            shutil.copy2(os.path.join(bin_dir, name), os.path.join(self.program_dir, name))
        self.editor_exe = os.path.join(self.program_dir, "Tavix")
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home, XDG_CONFIG_HOME=self.config,
                        XDG_DATA_HOME=self.data, XDG_RUNTIME_DIR=self.runtime,
                        XDG_STATE_HOME=os.path.join(self.home, ".local", "state"))
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("XDG_CURRENT_DESKTOP", None)
        self._sanitizer_options()
        if shutil.which("openbox"):
            self.processes.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL, start_new_session=True))

    def _sanitizer_options(self):
        """Under the sanitizers: Qt's X11 side loads libdbus, whose leaks are not ours, and
        libxkbcommon reads names that strict string checks take for overflows."""
        if "LSAN_OPTIONS" in self.env:
            self.env["LSAN_OPTIONS"] = with_display_suppressions(self.env["LSAN_OPTIONS"], self.root)
        if "ASAN_OPTIONS" in self.env:
            self.env["ASAN_OPTIONS"] += ":strict_string_checks=0"

    @staticmethod
    def _end(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def close(self):
        for pid in self.editor_pids():
            os.kill(pid, signal.SIGKILL)
        for process in reversed(self.processes):
            self._end(process)
        self.xserver.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=10)
        if check and result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def editor_pids(self):
        """The editors running from this session's program folder (started by us or by a launcher)."""
        pids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/exe") == self.editor_exe:
                        pids.append(int(entry))
                except OSError:
                    pass
        return pids

    def main_window(self):
        """The visible main window's id and title, or None."""
        for wid in self.xdotool("search", "--onlyvisible", "--name", "^Tavixpad", check=False).split():
            return wid, self.xdotool("getwindowname", wid, check=False).rstrip("\n")
        return None

    def wait_title(self, name):
        titles = (f"Tavixpad - {name}", f"Tavixpad - [{name}]")
        return wait_until(lambda: (w := self.main_window()) and w[1] in titles and w, f"the main window showing {name!r}")

    def quit_editor(self):
        """Ends the one running editor from its File menu, as the user would."""
        wid, _ = wait_until(self.main_window, "the main window")
        pid = wait_until(self.editor_pids, "the editor's process")[0]

        def shown():
            return self.xdotool("search", "--onlyvisible", "--pid", str(pid), check=False).split()

        # The splash screen takes the first key: wait until the main window is all there is.
        wait_until(lambda: shown() == [wid], "the splash screen to go")
        self.xdotool("windowactivate", "--sync", wid, check=False)
        self.xdotool("windowfocus", "--sync", wid)
        self.xdotool("key", "--delay", "80", "alt+f")
        wait_until(lambda: len(shown()) > 1, "the File menu")
        self.xdotool("key", "x")
        wait_until(lambda: not self.editor_pids(), "the editor to end")

    def entry_exec(self, *files):
        """The argument list of the desktop entry's Exec line for those files."""
        entry = read(os.path.join(self.data, "applications", "Tavix.Document.desktop")).decode()
        line = next(l for l in entry.splitlines() if l.startswith("Exec="))[len("Exec="):]
        # The string-value escapes first, then the Exec line's own quoting, as a desktop reads them.
        escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
        value, index = "", 0
        while index < len(line):
            if line[index] == "\\" and index + 1 < len(line) and line[index + 1] in escapes:
                value += escapes[line[index + 1]]
                index += 2
            else:
                value += line[index]
                index += 1
        arguments, current, quoted, started, index = [], "", False, False, 0
        while index < len(value):
            c = value[index]
            if quoted and c == "\\" and index + 1 < len(value) and value[index + 1] in '"`$\\':
                current += value[index + 1]
                index += 1
            elif c == '"':
                quoted, started = not quoted, True
            elif c == " " and not quoted:
                if started or current:
                    arguments.append(current)
                current, started = "", False
            else:
                current += c
            index += 1
        if started or current:
            arguments.append(current)
        result = []
        for argument in arguments:
            if argument == "%F":
                result.extend(files)
            else:
                result.append(argument.replace("%%", "%"))
        return result

    def run_entry(self, *names):
        return subprocess.run(self.entry_exec(*[os.path.join(self.docs, n) for n in names]), env=self.env,
                              capture_output=True, text=True, timeout=60, cwd=self.docs)

    def recent_files(self):
        profile = (read(os.path.join(self.config, "Tavix.INI")) or b"").decode(errors="replace")
        entries = {}
        for line in profile.splitlines():
            if line.startswith("File") and "=" in line:
                key, value = line.split("=", 1)
                entries[int(key[4:])] = os.path.basename(value)
        return [entries[k] for k in sorted(entries)]


class DesktopIntegration(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        for name in ("a.pl", "b.pl", "c.pl", "d.pl", "e.pl", "f.pl", "g.pl", 'my "odd" $file.pl'):
            with open(os.path.join(self.session.docs, name), "wb") as f:
                f.write(b"print 1;\n")

    def tearDown(self):
        self.session.close()

    @contextlib.contextmanager
    def screen_on_failure(self):
        """A failing step leaves the screen as it was in the current folder."""
        try:
            yield
        except unittest.SkipTest:
            raise
        except BaseException:
            shot = os.path.join(os.getcwd(), f"shell-e2e-failure-{self._testMethodName}.png")
            subprocess.run(["import", "-window", "root", shot], env=self.session.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            print(f"\nscreen at the failure: {shot}", file=sys.stderr)
            raise

    def test_entry_open_requests_drops_and_one_editor_for_two_launchers(self):
        with self.screen_on_failure():
            self.entry_open_requests_drops_and_one_editor_for_two_launchers()

    def entry_open_requests_drops_and_one_editor_for_two_launchers(self):
        s = self.session
        # A first start writes the entry, which the desktop's own validator accepts.
        log = open(os.path.join(s.root, "first-start.log"), "wb")
        first = subprocess.Popen([s.editor_exe], env=s.env, cwd=s.docs, stdout=log, stderr=subprocess.STDOUT,
                                 start_new_session=True)
        log.close()
        wait_until(lambda: first.poll() is not None or s.main_window(), "the editor's first start")
        self.assertIsNone(first.poll(), read(os.path.join(s.root, "first-start.log")).decode(errors="replace"))
        s.wait_title("Tavix1")
        entry_path = os.path.join(s.data, "applications", "Tavix.Document.desktop")
        if shutil.which("desktop-file-validate"):
            check = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertNotIn("error", (check.stdout + check.stderr).lower())
        s.quit_editor()
        first.wait(timeout=10)

        # The entry's Exec line with no editor running starts one, then with it running
        # reaches the same one.
        result = s.run_entry("a.pl")
        self.assertEqual(result.returncode, 0, result.stderr)
        s.wait_title("a.pl")
        for name in ("b.pl", 'my "odd" $file.pl'):
            result = s.run_entry(name)
            self.assertEqual(result.returncode, 0, result.stderr)
            s.wait_title(name)
        self.assertEqual(len(s.editor_pids()), 1)

        # Three files dragged from another program onto the main window.
        wid, _ = s.main_window()
        s.xdotool("windowmove", "--sync", wid, "400", "150", check=False)
        source = subprocess.Popen([drag_source] + [os.path.join(s.docs, n) for n in ("c.pl", "d.pl", "e.pl")],
                                  env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        source_wid = wait_until(lambda: s.xdotool("search", "--onlyvisible", "--name", "^tavix-drag-source$",
                                                  check=False).split(), "the drag source")[0]
        s.xdotool("windowmove", "--sync", source_wid, "0", "0", check=False)
        time.sleep(0.5)
        s.xdotool("mousemove", "--sync", "60", "80")
        s.xdotool("mousedown", "1")
        for x, y in ((80, 100), (120, 130), (300, 300), (600, 400), (700, 450), (705, 455)):
            s.xdotool("mousemove", "--sync", str(x), str(y))
            time.sleep(0.15)
        s.xdotool("mouseup", "1")
        self.assertEqual(source.communicate(timeout=20)[0].strip(), "copied")
        s.wait_title("e.pl")
        s.quit_editor()
        self.assertEqual(s.recent_files()[:6], ["e.pl", "d.pl", "c.pl", 'my "odd" $file.pl', "b.pl", "a.pl"])

        # Two launchers at the same moment, no editor running: one editor takes both.
        launchers = [subprocess.Popen(s.entry_exec(os.path.join(s.docs, n)), env=s.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, text=True) for n in ("f.pl", "g.pl")]
        for launcher in launchers:
            _, error = launcher.communicate(timeout=60)
            self.assertEqual(launcher.returncode, 0, error)
        self.assertEqual(len(s.editor_pids()), 1)
        s.quit_editor()
        self.assertEqual(sorted(s.recent_files()[:2]), ["f.pl", "g.pl"])

    def test_print_request_reaches_the_default_printer(self):
        with self.screen_on_failure():
            self.print_request_reaches_the_default_printer()

    def print_request_reaches_the_default_printer(self):
        s = self.session
        default = subprocess.run(["lpstat", "-d"], capture_output=True, text=True).stdout
        if not default.startswith("system default destination:"):
            self.skipTest("no print server with a default printer")
        printer = default.split(":", 1)[1].strip()
        # Only a printer that writes PDF files: a real one would print a page.
        device = subprocess.run(["lpstat", "-v", printer], capture_output=True, text=True).stdout
        if "cups-pdf:" not in device:
            self.skipTest(f"the default printer {printer} is not a CUPS-PDF printer")
        jobs_before = subprocess.run(["lpstat", "-W", "completed", "-o", printer], capture_output=True,
                                     text=True).stdout.count("\n")
        # The editor does not run: it is started for the print, stays hidden and ends.
        launcher = os.path.join(s.program_dir, "tavix-launch")
        result = subprocess.run([launcher, "print", os.path.join(s.docs, "a.pl")], env=s.env, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        wait_until(lambda: not s.editor_pids(), "the editor started for the print to end")
        self.assertIsNone(s.main_window())
        wait_until(lambda: subprocess.run(["lpstat", "-W", "completed", "-o", printer], capture_output=True,
                                          text=True).stdout.count("\n") > jobs_before, "the print job to complete")


def main():
    global bin_dir, drag_source
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, drag_source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            print(f"{tool} is missing; skipped", file=sys.stderr)
            return 77
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(DesktopIntegration)
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
