"""Runs the real shell in a real window under its own Xvfb and watches it from outside.

Everything here talks to the shell the way a user or the desktop would: X window
properties, synthetic key presses, screenshots, and a loopback HTTP collector the
fixture page reports to. Processes started here are stopped by their own id.
"""

import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# How long to wait for something the shell does by itself (start, load, exit).
# Waiting longer never makes a test pass that should fail; it only keeps slow
# machines from failing for nothing.
PATIENCE_SECONDS = 60

WINDOW_TITLE = "Quorvex"


class HarnessError(AssertionError):
    pass


def wait_until(what, probe, patience=PATIENCE_SECONDS, pause=0.1):
    """Calls probe() until it returns something truthy; returns that."""
    deadline = time.monotonic() + patience
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise HarnessError(f"gave up waiting for {what}")
        time.sleep(pause)


class VirtualDisplay:
    """An Xvfb server on a display number it picks itself (-displayfd)."""

    def __init__(self, width=1600, height=1000):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self.process.kill()
            self.process.wait()
            raise HarnessError("Xvfb did not start")
        self.name = f":{number}"

    def env(self):
        return {"DISPLAY": self.name}

    def close(self):
        self.process.terminate()
        self.process.wait()


class WindowManager:
    """openbox on a display: it decorates windows and enforces their size hints."""

    def __init__(self, display, home):
        env = dict(os.environ, **display.env(), **home.env(), DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        x = X(display)
        wait_until("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in x.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))

    def close(self):
        self.process.terminate()
        self.process.wait()


class X:
    """Outside views of the display: xdotool, xwininfo, xprop, import."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display.name)

    def run(self, *command, check=True):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True)
        if check and done.returncode != 0:
            raise HarnessError(f"{' '.join(command)} failed: {done.stderr.strip()}")
        return done.stdout

    def visible_windows(self, title):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return [int(line) for line in out.split()]

    def geometry(self, window):
        """(x, y, width, height) of the window on the root window."""
        fields = {}
        for line in self.run("xwininfo", "-id", str(window)).splitlines():
            name, _, value = line.strip().partition(":")
            fields[name] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def minimum_size(self, window):
        """The minimum size the window asks for in WM_NORMAL_HINTS, or None."""
        for line in self.run("xprop", "-id", str(window), "WM_NORMAL_HINTS").splitlines():
            if "minimum size:" in line:
                width, _, height = line.split("minimum size:")[1].strip().partition(" by ")
                return int(width), int(height)
        return None

    def window_state(self, window):
        """The _NET_WM_STATE atoms the window manager set on the window."""
        out = self.run("xprop", "-id", str(window), "_NET_WM_STATE", check=False)
        _, _, atoms = out.partition("=")
        return {atom.strip() for atom in atoms.split(",") if atom.strip()}

    def frame_extents(self, window):
        """(left, right, top, bottom) of the decorations around the window, or None."""
        out = self.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        _, _, values = out.partition("=")
        return tuple(int(v) for v in values.split(",")) if values.strip() else None

    def title(self, window):
        return self.run("xdotool", "getwindowname", str(window)).strip()

    def focus(self, window):
        self.run("xdotool", "windowfocus", "--sync", str(window))

    def top_level_windows(self):
        """Every mapped window directly below the root: windows and open menus."""
        out = self.run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ".*",
                       check=False)
        return {int(line) for line in out.split()}

    def keys(self, *names):
        self.run("xdotool", "key", "--delay", "60", *names)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "40", text)

    def resize(self, window, width, height):
        self.run("xdotool", "windowsize", str(window), str(width), str(height))

    def screenshot(self):
        """The whole screen as a Screenshot."""
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              capture_output=True, check=True).stdout
        return Screenshot(data)

    def save_screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", "root", path)


class Screenshot:
    """A binary PPM (P6) image, 8 bits a sample."""

    def __init__(self, ppm):
        fields = []
        position = 0
        while len(fields) < 4:  # magic, width, height, maximum value
            while ppm[position:position + 1].isspace():
                position += 1
            start = position
            while not ppm[position:position + 1].isspace():
                position += 1
            fields.append(ppm[start:position])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise HarnessError("unexpected screenshot format")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = ppm[position + 1:]

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def distinct_colours(self, left, top, width, height, step=4):
        return {self.pixel(x, y)
                for y in range(top, top + height, step)
                for x in range(left, left + width, step)}


def close_to(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


class Collector:
    """A loopback HTTP server the fixture page posts its records to.

    POST /<name> queues the JSON body under <name>; GET /echo answers with the
    request's Origin header. Every request's Origin header is kept.
    """

    def __init__(self):
        self.records = {}
        # Where the fixture page goes once it has reported (None: it stays).
        self.next_address = None
        self.origins = []
        self.lock = threading.Lock()
        collector = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, body):
                payload = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            def do_GET(self):
                origin = self.headers.get("Origin")
                collector.note_origin(self.path, origin)
                if self.path == "/echo":
                    self.answer(200, {"origin": origin})
                else:
                    self.answer(404, {"error": "not found"})

            def do_POST(self):
                collector.note_origin(self.path, self.headers.get("Origin"))
                length = int(self.headers.get("Content-Length", "0"))
                record = json.loads(self.rfile.read(length) or b"null")
                collector.queue_for(self.path.lstrip("/")).put(record)
                self.answer(200, {"ok": True, "go": collector.next_address})

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def note_origin(self, path, origin):
        with self.lock:
            self.origins.append((path, origin))

    def queue_for(self, name):
        with self.lock:
            return self.records.setdefault(name, queue.Queue())

    def next(self, name, patience=PATIENCE_SECONDS):
        try:
            return self.queue_for(name).get(timeout=patience)
        except queue.Empty:
            raise HarnessError(f"the page sent no '{name}' record") from None

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class ShellHome:
    """A fresh home for the shell: HOME and the XDG folders in one temp folder."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="quorvex-shell-home-")
        runtime = os.path.join(self.path, "runtime")
        os.makedirs(runtime, mode=0o700)

    def env(self):
        return {
            "HOME": self.path,
            "XDG_DATA_HOME": os.path.join(self.path, "data"),
            "XDG_CACHE_HOME": os.path.join(self.path, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.path, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.path, "runtime"),
        }

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Shell:
    """One run of the shell executable, with its window once it shows."""

    def __init__(self, executable, display, home, args=(), language=None):
        env = dict(os.environ)
        env.update(display.env())
        env.update(home.env())
        if language:  # the system language the shell starts in, e.g. "zh_CN"
            env.update({"LC_ALL": "C.UTF-8", "LANGUAGE": language})
        env.update({
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",  # no bus: nothing stays behind
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
        })
        self.log = tempfile.TemporaryFile()
        # Its own process group, so the WebKit helper processes go with it.
        self.process = subprocess.Popen([executable, *args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.x = X(display)
        self.window = None

    def wait_for_window(self):
        def shown():
            if self.process.poll() is not None:
                raise HarnessError(f"the shell exited with {self.process.returncode}: {self.output()}")
            windows = self.x.visible_windows(WINDOW_TITLE)
            return windows[0] if windows else None
        self.window = wait_until("the shell's window", shown)
        return self.window

    def wait_for_exit(self):
        try:
            return self.process.wait(timeout=PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            raise HarnessError("the shell did not exit") from None

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        """Ends the run if it is still going (a test failed half-way)."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


def choose_menu_item(shell, menus_right, items_down):
    """Opens the menu bar with F10, moves `menus_right` menus to the right and
    activates the item `items_down` rows down, the way a keyboard user would."""
    x = shell.x
    x.focus(shell.window)
    before = x.top_level_windows()
    x.keys("F10")
    # An open menu is a window of its own; keys typed after it closes must wait
    # until it is gone, or they go to the vanishing menu.
    menu = wait_until("the menu to open", lambda: x.top_level_windows() - before)
    x.keys(*(["Right"] * menus_right), *(["Down"] * items_down), "Return")
    wait_until("the menu to close", lambda: not x.top_level_windows() & menu)


def status_bar_colour(shell, screenshot=None):
    """The colour of the fixture's status bar along the bottom of the web view."""
    x, y, width, height = shell.x.geometry(shell.window)
    shot = screenshot or shell.x.screenshot()
    return shot.pixel(x + 20, y + height - 8)


FIXTURE_WAITING = hex_colour("#ff9800")
FIXTURE_REPORTED = hex_colour("#00e676")


def connect_fixture(shell, collector):
    """Waits for the fixture page, types the collector's port into it and
    returns the page's report."""
    wait_until("the fixture page to be ready",
               lambda: close_to(status_bar_colour(shell), FIXTURE_WAITING), pause=0.25)
    shell.x.focus(shell.window)
    shell.x.type(str(collector.port))
    shell.x.keys("Return")
    return collector.next("report")
