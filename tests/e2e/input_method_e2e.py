#!/usr/bin/env python3
"""End-to-end run of typing through a real input method: its own X server with openbox, a
session bus of its own, ibus with the anthy engine in hiragana input, and the editor started
with QT_IM_MODULE=ibus. "nihongo" is typed into a new document with xdotool, converted with
Space and committed with Return, the document saved in UNIX form through the Save As dialog,
and the file's bytes compared with the document's reading of 日本語.

Usage: input_method_e2e.py PATH_TO_Tavix. Run from the build folder: it leaves there a
screenshot of the preedit as the editor draws it (ime-preedit-READING.png), and one of a
failing run. Exits 77 (skipped) when ibus, anthy or an X tool it needs is missing.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from xsession import (WAIT_SECONDS, XServer, bound_run, file_bytes, home_session_env, skipped_for,
                      start_session_bus, wait_until)

SAVE_AS_TITLE = "名前を付けて保存"
IBUS_ENGINE = "/usr/libexec/ibus-engine-anthy"
SYSTEM_BIN = "/usr/bin"
QT_IBUS_PLUGIN = "platforminputcontexts/libibusplatforminputcontextplugin.so"
# ibus-anthy's input modes: 0 is hiragana; its default is Latin, where keys pass through.
ANTHY_HIRAGANA = 0
# The converted segment's background as ibus-anthy gives it.
CONVERTED_BACKGROUND = (200, 200, 240)
# A pixel darker than this in each colour is ink; a run of ink at least UNDERLINE pixels wide,
# about two characters of the view's font, is an underline (no stroke of a glyph is as long).
DARK = 96
UNDERLINE = 20
# The committed 日本語 is more ink than the caret alone.
COMMITTED_INK = 60
# An engine that passes keys through, for the file name in the Save As dialog.
KEYBOARD_ENGINE = "xkb:us::eng"
# The whole run ends itself before CTest's timeout would kill it without cleaning up.
RUN_SECONDS = 50
# The first start of the engine (a Python program that loads its dictionaries) is slow on a
# loaded machine; everything after it answers at once.
ENGINE_SECONDS = 30

# What 日本語 typed into a new document must be saved as, one row per reading: the reading, the
# keys that choose it once the Mode menu (モード(&M)) is open, () for a new document's own
# reading, and the bytes of the file in UNIX form.
READINGS = [
    ("SJIS", (), b"\x93\xfa\x96\x7b\x8c\xea"),
    # モード(&M) > 文字ｺｰﾄﾞ(&C) > UTF-8(&U) or EUC-JP(&E).
    ("UTF-8", ("c", "u"), b"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"),
    ("EUC", ("c", "e"), b"\xc6\xfc\xcb\xdc\xb8\xec"),
]

tavix_exe = None
session = None


class Session:
    """Xvfb, openbox, a session bus and ibus-daemon with the anthy engine made the global one,
    in a temporary home whose folders nothing else uses; every process leads a group of its
    own, ended with the session."""

    def __init__(self):
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="tavix-ime-e2e-")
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
            drop=("IBUS_ADDRESS", "IBUS_ADDRESS_FILE", "GTK_IM_MODULE", "XMODIFIERS",
                  "QT_IM_MODULES"))
        # ibus and its engine read their settings from a key file in the home
        # (glib-2.0/settings/keyfile), not from the user's dconf.
        self.env["GSETTINGS_BACKEND"] = "keyfile"
        self.env["QT_IM_MODULE"] = "ibus"

        address = start_session_bus(self.spawn, runtime)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.spawn(["openbox"])

        # Hiragana input from the engine's first key.
        self._run("gsettings", "set", "org.freedesktop.ibus.engine.anthy.common", "input-mode",
                  str(ANTHY_HIRAGANA))
        self.ibus_log = os.path.join(self.root, "ibus.log")
        # The engine is a script of the system's Python, which must come first on its PATH
        # (another python3 there lacks the system's gi module).
        ibus_env = dict(self.env, PATH=os.pathsep.join([SYSTEM_BIN, self.env.get("PATH", "")]))
        with open(self.ibus_log, "wb") as log:
            self.ibus = self.spawn(["ibus-daemon", "--xim", "--panel", "disable",
                                     "--emoji-extension", "disable", "--config", "disable",
                                     "--verbose"], stdout=log, stderr=subprocess.STDOUT,
                                    env=ibus_env)
        wait_until(lambda: self._ibus("address") is not None, "ibus-daemon to name its address")
        self.use_engine("anthy", timeout=ENGINE_SECONDS)

    def use_engine(self, name, timeout=WAIT_SECONDS):
        """Makes name the engine of every input context. The daemon lists the engines once it
        has read its components, and until then setting one fails; the command's own status
        says nothing (it is 1 also when it took), so the daemon is asked which it has."""
        def taken():
            self._ibus("engine", name)
            return self.engine() == name
        wait_until(taken, f"ibus to take the engine {name}", timeout=timeout)

    def spawn(self, command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=None,
               env=None):
        process = subprocess.Popen(command, env=env or self.env, stdout=stdout, stderr=stderr,
                                   cwd=cwd, start_new_session=True)
        self.processes.append(process)
        return process

    def _run(self, *command):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed: {result.stderr.strip()}")
        return result.stdout

    def _ibus(self, *args):
        """What the ibus command prints, or None while the daemon does not take it."""
        if self.ibus.poll() is not None:
            raise AssertionError(f"ibus-daemon ended with status {self.ibus.returncode}:\n"
                                 + self.ibus_output())
        result = subprocess.run(["ibus", *args], env=self.env, capture_output=True, text=True,
                                timeout=30)
        return result.stdout.strip() if result.returncode == 0 else None

    def engine(self):
        return self._ibus("engine")

    def focused_context(self):
        """The object path of the input context that has the focus: a program's, or the
        daemon's own while no program's has it."""
        return subprocess.run(["gdbus", "call", "--address", self._ibus("address"), "--dest",
                               "org.freedesktop.IBus", "--object-path", "/org/freedesktop/IBus",
                               "--method", "org.freedesktop.IBus.CurrentInputContext"],
                              env=self.env, capture_output=True, text=True, timeout=30).stdout

    def ibus_output(self):
        return (file_bytes(self.ibus_log) or b"").decode(errors="replace")

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                timeout=10)
        if result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def screenshot(self, path, window="root"):
        subprocess.run(["import", "-window", window, path], env=self.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            if process.stdout:
                process.stdout.close()
        if self.xserver:
            self.xserver.stop()
        shutil.rmtree(self.root, ignore_errors=True)


class Editor:
    """A copy of the program run on no file (a new document) in a folder of its own."""

    def __init__(self, name):
        self.root = os.path.join(session.root, name)
        self.docs = os.path.join(self.root, "docs")
        program_dir = os.path.join(self.root, "program")
        os.makedirs(self.docs)
        os.makedirs(program_dir)
        exe = os.path.join(program_dir, "Tavix")
        shutil.copy2(tavix_exe, exe)
        self.log_path = os.path.join(self.root, "editor.log")
        # Qt's ibus context hands a key the daemon answers at once to the window straight
        # away, while a key before it whose answer came later waits in the event queue: keys
        # the engine passes on can change places ("/tmp" typed became "/mtp" in the Save As
        # dialog). In its synchronous mode each key waits for its answer.
        env = dict(session.env, IBUS_ENABLE_SYNC_MODE="1")
        with open(self.log_path, "wb") as log:
            self.process = session.spawn([exe], stdout=log, stderr=subprocess.STDOUT,
                                          cwd=self.docs, env=env)
        self.main = None

    def windows(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the editor ended with status {self.process.returncode}:\n"
                                 + self.output())
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                               str(self.process.pid)], env=session.env, capture_output=True,
                              text=True, timeout=10).stdout.split()

    def name_of(self, wid):
        return subprocess.run(["xdotool", "getwindowname", wid], env=session.env,
                              capture_output=True, text=True, timeout=10).stdout.rstrip("\n")

    def is_dialog(self, wid):
        kind = subprocess.run(["xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"], env=session.env,
                              capture_output=True, text=True, timeout=10).stdout
        return "_NET_WM_WINDOW_TYPE_DIALOG" in kind

    def is_menu(self, wid):
        info = subprocess.run(["xwininfo", "-id", wid], env=session.env, capture_output=True,
                              text=True, timeout=10).stdout
        return "Override Redirect State: yes" in info

    def wait_ready(self):
        """The main window alone (the splash screen, which takes the first key, gone) and
        active."""
        self.main = wait_until(lambda: next((w for w in self.windows()
                                             if self.name_of(w).startswith("Tavixpad")), None),
                               "the main window")
        wait_until(lambda: self.windows() == [self.main], "the splash screen to go")
        self.activate(self.main)

    def activate(self, wid):
        session.xdotool("windowactivate", "--sync", wid)
        wait_until(lambda: session.xdotool("getactivewindow").strip() == wid,
                   f"the window {wid} to be active")

    def key(self, *keys):
        session.xdotool("key", "--delay", "40", *keys)

    def choose_from_menu(self, menu_key, *item_keys):
        self.activate(self.main)
        self.key(f"alt+{menu_key}")
        wait_until(lambda: any(self.is_menu(w) for w in self.windows()),
                   f"the menu of Alt+{menu_key}")
        self.key(*item_keys)
        wait_until(lambda: not any(self.is_menu(w) for w in self.windows()),
                   "the menu to close")

    def picture(self):
        """What the main window shows now."""
        ppm = subprocess.run(["import", "-window", self.main, "-depth", "8", "ppm:-"],
                             env=session.env, capture_output=True, timeout=30).stdout
        return Picture(ppm)

    def output(self):
        return (file_bytes(self.log_path) or b"").decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()


class Picture:
    """What a window shows, from its pixels: its dark pixels, its horizontal runs of them (an
    underline), and its pixels in the converted segment's background."""

    def __init__(self, ppm):
        header = ppm.split(b"\n", 3)
        if header[0] != b"P6" or header[2] != b"255":
            raise AssertionError(f"not an 8-bit PPM image: {ppm[:20]!r}")
        self.width = int(header[1].split()[0])
        pixels = header[3]
        self.dark = 0
        self.converted = 0
        for rgb in zip(pixels[0::3], pixels[1::3], pixels[2::3]):
            if max(rgb) < DARK:
                self.dark += 1
            elif rgb == CONVERTED_BACKGROUND:
                self.converted += 1
        # A run found from inside a pixel starts at the next one.
        self.runs = set()
        for match in re.finditer(rb"[\x00-\x%02x]{%d,}" % (DARK - 1, 3 * UNDERLINE), pixels):
            start, end = (match.start() + 2) // 3, match.end() // 3
            if end - start >= UNDERLINE:
                self.runs.add((start // self.width, start % self.width, end - start))

    def underlines_against(self, empty):
        return self.runs - empty.runs


class TypedThroughTheInputMethod(unittest.TestCase):
    def test_nihongo_converted_and_committed_is_saved_in_the_reading(self):
        for reading, keys, expected in READINGS:
            with self.subTest(reading=reading):
                if keys is None:
                    self.skipTest(f"the editor cannot choose the reading {reading} yet")
                self.type_and_save(reading, keys, expected)

    def type_and_save(self, reading, keys, expected):
        # Set before the editor starts: ibus gives its input context the engine as it takes
        # the focus, and a key it gets while it has none passes by the engine.
        session.use_engine("anthy")
        idle = session.focused_context()
        editor = Editor(reading)
        try:
            editor.wait_ready()
            if keys:
                editor.choose_from_menu("m", *keys)
            # A new document saves in UNIX form; choosing it says so whatever the default.
            editor.choose_from_menu("m", "u")
            # The daemon moves the engine to a context as it takes the focus; keys sent
            # before the editor's has it would pass by the engine.
            wait_until(lambda: session.focused_context() != idle
                       and session.engine() == "anthy",
                       "the editor's input context to have the focus and the anthy engine")
            empty = editor.picture()
            editor.key("n", "i", "h", "o", "n", "g", "o")
            # The engine underlines the preedit it composes.
            wait_until(lambda: editor.picture().underlines_against(empty),
                       "the preedit to be drawn")
            # Space converts: the converted segment is painted in the background the engine
            # gives it.
            editor.key("space")
            wait_until(lambda: editor.picture().converted > 0,
                       "the converted preedit to be drawn")
            session.screenshot(os.path.join(os.getcwd(), f"ime-preedit-{reading}.png"))
            editor.key("Return")

            def committed():
                shown = editor.picture()
                return (shown.converted == 0 and not shown.underlines_against(empty)
                        and shown.dark >= empty.dark + COMMITTED_INK)
            wait_until(committed, "the committed text to be drawn in place of the preedit")
            # The file name is typed as it stands, not converted.
            session.use_engine(KEYBOARD_ENGINE)
            editor.key("ctrl+s")
            dialog = wait_until(lambda: next((w for w in editor.windows()
                                              if editor.is_dialog(w)
                                              and editor.name_of(w) == SAVE_AS_TITLE), None),
                                "the Save As dialog")
            editor.activate(dialog)
            target = os.path.join(editor.docs, "typed.pl")
            editor.key("ctrl+a")
            session.xdotool("type", "--delay", "20", target)
            editor.key("Return")
            wait_until(lambda: os.path.exists(target), f"{target} to be written")
            wait_until(lambda: editor.name_of(editor.main) == "Tavixpad - typed.pl",
                       "the window to take the file's name")
            self.assertEqual(file_bytes(target).hex(" "), expected.hex(" "))
        except BaseException:
            path = os.path.join(os.getcwd(), f"ime-failure-{reading}.png")
            session.screenshot(path)
            print(f"\nscreen at the failure: {path}\nthe editor's output:\n{editor.output()}"
                  f"\nibus's output:\n{session.ibus_output()[-4000:]}", file=sys.stderr)
            raise
        finally:
            editor.stop()


def qt_plugin_present():
    """Whether Qt's ibus input context (in libqt6gui6 on Debian) is where the editor's Qt
    looks for its plugins."""
    folders = ["/usr/lib/x86_64-linux-gnu/qt6/plugins"]
    if shutil.which("qtpaths6"):
        folders += subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"],
                                  capture_output=True, text=True, timeout=30).stdout.split()
    return any(os.path.exists(os.path.join(folder, QT_IBUS_PLUGIN)) for folder in folders)


def main():
    global tavix_exe, session
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    tavix_exe = os.path.abspath(sys.argv[1])
    tools = ("Xvfb", "xdpyinfo", "xdotool", "xprop", "xwininfo", "import", "openbox",
             "dbus-daemon", "gsettings", "gdbus", "ibus-daemon", "ibus")
    missing = [tool for tool in tools if not shutil.which(tool)]
    if not os.access(IBUS_ENGINE, os.X_OK):
        missing.append("ibus-anthy")
    if not qt_plugin_present():
        missing.append("Qt's ibus input context")
    if (code := skipped_for(missing)) is not None:
        return code
    bound_run(RUN_SECONDS)
    try:
        session = Session()
        program = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]], exit=False)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        if session:
            session.close()


if __name__ == "__main__":
    sys.exit(main())
