"""What the end-to-end runs share: an X server of their own that is used only once it answers,
polling for a condition, reading a file's bytes, the sanitizer options for a real display, a
session's temporary home and its own session bus, and how a run is skipped and bounded."""

import os
import select
import signal
import subprocess
import sys
import time

# The exit code ctest takes as "skipped".
SKIPPED = 77

WAIT_SECONDS = 15.0
POLL_SECONDS = 0.05


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def skipped_for(missing):
    """Says why a run cannot go on and gives its exit code, or None when nothing is missing."""
    if not missing:
        return None
    print(f"skipped: {', '.join(missing)} not installed", file=sys.stderr)
    return SKIPPED


def bound_run(seconds):
    """Ends the run with a TimeoutError after seconds, or as soon as it is stopped."""
    def give_up(signum, frame):
        raise TimeoutError(f"the run took longer than {seconds} s or was stopped")
    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.alarm(seconds)


def wait_until(condition, what, timeout=WAIT_SECONDS):
    """Polls condition until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL_SECONDS)


def with_display_suppressions(options, folder):
    """LeakSanitizer options whose suppressions also cover libdbus, which Qt loads only on a
    real display and which never calls back into the program's code."""
    parts = [part for part in options.split(":") if part]
    rules = ["leak:libdbus-1.so"]
    for part in parts:
        if part.startswith("suppressions="):
            rules.append((file_bytes(part.split("=", 1)[1]) or b"").decode())
    merged = os.path.join(folder, "lsan.supp")
    with open(merged, "w") as f:
        f.write("\n".join(rules) + "\n")
    parts = [part for part in parts if not part.startswith("suppressions=")]
    return ":".join(parts + [f"suppressions={merged}"])


def home_session_env(root, display, drop=()):
    """The environment of a session in a temporary home under root whose folders nothing else
    uses: the X display, the XDG folders, a private runtime folder, the names in drop left out
    and the sanitizers' display suppressions. Returns (env, home, runtime)."""
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "runtime")
    os.makedirs(os.path.join(home, ".config"))
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, DISPLAY=display, HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"), XDG_RUNTIME_DIR=runtime)
    for name in ("QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", *drop):
        env.pop(name, None)
    if "LSAN_OPTIONS" in env:
        env["LSAN_OPTIONS"] = with_display_suppressions(env["LSAN_OPTIONS"], root)
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":strict_string_checks=0"
    return env, home, runtime


def start_session_bus(spawn, runtime):
    """A session bus of the run's own in runtime, started through spawn (which owns and ends
    the process); its address."""
    bus = spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                 f"--address=unix:dir={runtime}"], stdout=subprocess.PIPE)
    address = bus.stdout.readline().decode().strip()
    if not address:
        raise AssertionError("the session bus named no address")
    return address


class XServer:
    """An Xvfb on a display number it picks itself: with -displayfd it takes the first number
    whose lock no other process holds and writes it to a pipe once it accepts connections.
    The display is used only after it answers a client, as the editor will be one.

    -noreset: by default the server resets when its last client leaves (the check that it
    answers, or one editor between two tests) and hangs up on a client that connects during
    the reset, which the editor reports as "could not connect to display"."""

    def __init__(self, folder):
        self.log_path = os.path.join(folder, "xvfb.log")
        read_end, write_end = os.pipe()
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-noreset"],
                stdout=log, stderr=subprocess.STDOUT, pass_fds=(write_end,),
                start_new_session=True)
        os.close(write_end)
        try:
            number = self._read_number(read_end)
        finally:
            os.close(read_end)
        if not number:
            self.stop()
            raise RuntimeError("Xvfb named no display:\n" + self.output())
        self.name = f":{number}"
        wait_until(self._answers, f"the display {self.name} to answer")

    def _read_number(self, fd):
        """The display number Xvfb writes, or "" when it ends or takes too long."""
        text = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return ""
            chunk = os.read(fd, 64)
            if not chunk:
                return ""
            text += chunk
        return text.decode().strip()

    def _answers(self):
        if self.process.poll() is not None:
            raise AssertionError(f"Xvfb ended with status {self.process.returncode}:\n"
                                 + self.output())
        return subprocess.run(["xdpyinfo", "-display", self.name], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10).returncode == 0

    def output(self):
        return (file_bytes(self.log_path) or b"").decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
