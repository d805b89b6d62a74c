#!/usr/bin/env python3
"""The editor as a Debian user gets it: the package is built from the source tree, checked by
lintian, installed into a throwaway dpkg root and used there by a user who is not root
(nobody) under Xvfb and openbox: the editor started from the application entry's own Exec
line with no file (as from the menu), a file opened through the same line,
typed into, saved, the extension setting and the font changed, the editor closed. Then the
bytes, the user's settings and font files, nothing written beside the program, the entries
valid, and after the package's removal nothing of it left.

Usage: install_e2e.py SOURCE_DIR WORK_DIR. Exits 77 (skipped) with a reason when the Debian
tools or X tools are missing or it does not run as root.

The package goes into its own root with `dpkg --root`, not into the machine's /usr: the run
changes nothing of the machine that other tests or engineers use, and dpkg still installs and
purges it by its own file list, so what is left after the removal is what the package would
leave. The installed program runs from that root as it would from /usr: it finds its launcher
and knows it is installed from its own folder, and takes its libraries from the machine.
"""

import os
import pwd
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import xsession
from xsession import XServer, bound_run, file_bytes, wait_until

# The package build takes about two minutes at six jobs, the rest under one; the run ends
# itself before CTest's timeout (900 s) would kill it without cleaning up.
RUN_SECONDS = 840
DOCUMENT = b"print 1;\n"
TOOLS = ("dpkg-buildpackage", "dh", "dpkg", "lintian", "desktop-file-validate", "appstreamcli",
         "man", "setpriv", "Xvfb", "xdpyinfo", "xdotool", "xprop", "openbox", "import")

source_dir = None
work_dir = None


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout


def tree(folder, skip=()):
    """Every path under folder, relative to it, leaving out the folders in skip."""
    found = set()
    for top, folders, files in os.walk(folder):
        relative = os.path.relpath(top, folder)
        folders[:] = [f for f in folders if os.path.normpath(os.path.join(relative, f)) not in skip]
        for name in folders + files:
            found.add(os.path.normpath(os.path.join(relative, name)))
    return found


def exec_arguments(entry_path, *files):
    """The Exec line of a desktop entry as a desktop runs it for files (no quoting is needed
    by the application entry's plain line)."""
    with open(entry_path, encoding="utf-8") as f:
        line = next(l for l in f.read().splitlines() if l.startswith("Exec="))[len("Exec="):]
    arguments = []
    for word in line.split():
        arguments.extend(files if word == "%F" else [word])
    return arguments


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = run([os.path.join(source_dir, "scripts", "build-deb"), os.path.join(work_dir, "deb")],
                      env=dict(os.environ, JOBS=os.environ.get("JOBS", "6"))).strip().splitlines()[-1]

    def setUp(self):
        self.processes = []
        self.top = tempfile.mkdtemp(prefix="tavix-install-e2e-")
        os.chmod(self.top, 0o755)
        self.root = os.path.join(self.top, "root")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.root, "var", "lib", "dpkg", folder))
        for name in ("status", "available"):
            open(os.path.join(self.root, "var", "lib", "dpkg", name), "w").close()
        self.user = pwd.getpwnam("nobody")
        self.home = os.path.join(self.top, "home")
        self.runtime = os.path.join(self.top, "runtime")
        self.docs = os.path.join(self.home, "docs")
        os.makedirs(self.docs)
        os.makedirs(self.runtime, mode=0o700)
        with open(os.path.join(self.docs, "a.pl"), "wb") as f:
            f.write(DOCUMENT)
        for folder in (self.home, self.runtime, self.docs, os.path.join(self.docs, "a.pl")):
            os.chown(folder, self.user.pw_uid, self.user.pw_gid)
        self.xserver = XServer(self.top)
        self.bin = os.path.join(self.root, "usr", "bin")
        # The user's session: no XDG_CONFIG_HOME, so the settings go to its default ~/.config.
        self.env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": self.home, "USER": "nobody",
                    "DISPLAY": self.xserver.name, "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8"}
        self.as_user = ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}",
                        "--clear-groups", "--"]

    def tearDown(self):
        for pid in self.editor_pids():
            os.kill(pid, 9)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            process.wait()
        self.xserver.stop()
        shutil.rmtree(self.top, ignore_errors=True)

    def dpkg(self, *args):
        return run(["dpkg", f"--root={self.root}", "--force-depends", *args])

    def start(self, command):
        process = subprocess.Popen(self.as_user + command, env=self.env, cwd=self.docs,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                timeout=10)
        if check and result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def editor_pids(self):
        pids = []
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink(f"/proc/{entry}/exe") == os.path.join(self.bin, "Tavix"):
                    pids.append(int(entry))
            except OSError:
                pass
        return pids

    def shown(self):
        return [wid for pid in self.editor_pids()
                for wid in self.xdotool("search", "--onlyvisible", "--pid", str(pid), check=False).split()]

    def title(self, wid):
        return self.xdotool("getwindowname", wid, check=False).rstrip("\n")

    def focus(self, wid):
        self.xdotool("windowactivate", "--sync", wid, check=False)
        self.xdotool("windowfocus", "--sync", wid)

    def menu(self, main, menu_key, item_key):
        """Opens a menu of the menu bar with Alt and its letter and picks an item; gives the
        window the item opened, or None when the item opened none."""
        self.focus(main)
        self.xdotool("key", "--delay", "80", f"alt+{menu_key}")
        wait_until(lambda: len(self.shown()) > 1, f"the menu of Alt+{menu_key}")
        self.xdotool("key", item_key)

    def dialog(self, main, title):
        wid = wait_until(lambda: next((w for w in self.shown() if w != main and self.title(w) == title), None),
                         f"the dialog {title!r}")
        self.focus(wid)
        return wid

    def wait_closed(self, wid):
        wait_until(lambda: wid not in self.shown(), "the dialog to close")

    def test_installed_package_used_by_a_user_and_removed(self):
        try:
            self.install_use_and_remove()
        except BaseException:
            path = os.path.join(work_dir, "install-e2e-failure.png")
            subprocess.run(["import", "-window", "root", path], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            print(f"\nscreen at the failure: {path}", file=sys.stderr)
            raise

    def install_use_and_remove(self):
        lint = subprocess.run(["lintian", "--no-tag-display-limit", self.deb], capture_output=True, text=True)
        errors = [line for line in lint.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], lint.stdout)

        self.dpkg("-i", self.deb)
        installed = tree(self.root, skip={"var"})
        entry = os.path.join(self.root, "usr", "share", "applications", "Tavix.desktop")
        run(["desktop-file-validate", entry])
        run(["appstreamcli", "validate", "--no-net",
             os.path.join(self.root, "usr", "share", "metainfo", "org.tavix.Tavix.metainfo.xml")])
        # The entry's icon in every size a desktop asks for, each picture of its folder's size.
        icons = os.path.join(self.root, "usr", "share", "icons", "hicolor")
        for size in (16, 32, 48, 64, 128, 256):
            header = file_bytes(os.path.join(icons, f"{size}x{size}", "apps", "Tavix.png")) or b""
            self.assertEqual((header[:8], header[16:24]), (b"\x89PNG\r\n\x1a\n", struct.pack(">II", size, size)), size)
        self.assertIn(b"<svg", file_bytes(os.path.join(icons, "scalable", "apps", "Tavix.svg")) or b"")
        for page in ("Tavix.1.gz", "tavix-launch.1.gz"):
            manual = subprocess.run(["man", "--warnings", "-l", os.path.join(self.root, "usr", "share", "man", "man1", page)],
                                    capture_output=True, text=True, env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
            self.assertEqual((manual.returncode, manual.stderr), (0, ""), page)

        self.start(["openbox"])
        # Chosen from the menu, the entry runs with no file: the editor starts with a new
        # document. Then a file opened with the entry goes to that editor.
        self.start(exec_arguments(entry))
        main = wait_until(lambda: next((w for w in self.shown() if self.title(w) == "Tavixpad - Tavix1"), None),
                          "the main window with a new document")
        wait_until(lambda: self.shown() == [main], "the splash screen to go")
        # The desktop ties the window to its entry by the window's class.
        with open(entry, encoding="utf-8") as f:
            wm_class = next(l for l in f.read().splitlines() if l.startswith("StartupWMClass="))
        shown_class = run(["xprop", "-id", main, "WM_CLASS"], env=self.env)
        self.assertEqual(shown_class.split("=", 1)[1].split(",")[-1].strip(),
                         '"' + wm_class.split("=", 1)[1] + '"')
        document = os.path.join(self.docs, "a.pl")
        launcher = self.start(exec_arguments(entry, document))
        self.assertEqual(launcher.wait(timeout=60), 0, "the launcher hands the file over")
        wait_until(lambda: self.title(main) in ("Tavixpad - a.pl", "Tavixpad - [a.pl]"), "the file's window")
        self.assertEqual(len(self.editor_pids()), 1)

        self.focus(main)
        self.xdotool("key", "--delay", "50", "ctrl+Home")
        self.xdotool("type", "--delay", "50", "x")
        before = os.stat(document).st_ino
        self.xdotool("key", "ctrl+s")
        wait_until(lambda: os.stat(document).st_ino != before, "the save")
        self.assertEqual(file_bytes(document), b"x" + DOCUMENT)

        self.menu(main, "t", "e")
        extension = self.dialog(main, "拡張子の指定")
        # The focus starts on OK; the edit comes after OK and Cancel.
        self.xdotool("key", "--delay", "80", "Tab", "Tab", "ctrl+a")
        self.xdotool("type", "--delay", "50", "cgi")
        self.xdotool("key", "Return")
        self.wait_closed(extension)
        settings = os.path.join(self.home, ".config", "Tavix")
        wait_until(lambda: os.path.exists(os.path.join(settings, "Tavixpad.CFG")),
                   "the settings file written in the user's folder at OK")

        self.menu(main, "t", "f")
        font = self.dialog(main, "フォントの選択")
        # Another family than the current one, then OK.
        self.xdotool("key", "--delay", "80", "Down", "Return")
        self.wait_closed(font)

        self.menu(main, "f", "x")
        wait_until(lambda: not self.editor_pids(), "the editor to end")

        self.assertEqual(stat.S_IMODE(os.stat(settings).st_mode), 0o700)
        self.assertEqual(os.stat(settings).st_uid, self.user.pw_uid)
        # The start folder of an installed program is the user's home.
        self.assertEqual(file_bytes(os.path.join(settings, "Tavixpad.CFG")),
                         b"1\r\ncgi\r\n" + self.home.encode() + b"/\r\n")
        record = file_bytes(os.path.join(settings, "Tavixpad.fn")) or b""
        self.assertEqual(len(record), 60)
        self.assertNotEqual(record[28:].rstrip(b"\0"), b"", "the record names a face")
        self.assertEqual(file_bytes(document), b"x" + DOCUMENT)
        # The document type's entry written at start names the installed launcher.
        type_entry = file_bytes(os.path.join(self.home, ".local", "share", "applications", "Tavix.Document.desktop"))
        self.assertIn(f'\nExec="{self.bin}/tavix-launch" open %F\n'.encode(), type_entry or b"")

        self.assertEqual(tree(self.root, skip={"var"}), installed, "nothing written beside the program")
        self.dpkg("--purge", "tavix")
        self.assertEqual(tree(self.root, skip={"var"}), set(), "nothing of the package left")
        # What the run wrote is the user's own, in the user's folders.
        owned_by_others = [path for path in tree(self.home)
                           if os.lstat(os.path.join(self.home, path)).st_uid != self.user.pw_uid]
        self.assertEqual(owned_by_others, [])


def main():
    global source_dir, work_dir
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source_dir, work_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if (code := xsession.skipped_for(missing)) is not None:
        return code
    if os.geteuid() != 0:
        print("skipped: installing into a dpkg root and running as another user need root", file=sys.stderr)
        return xsession.SKIPPED
    os.makedirs(work_dir, exist_ok=True)
    bound_run(RUN_SECONDS)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Installed)
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
