"""The test build of the shell driven by WebKitWebDriver (`--automation`): the
window's own web view is the browsing context a WebDriver session gets.

Environment: QUORVEX_TEST_SHELL (the test build of the shell).
"""

import json
import os
import signal
import socket
import subprocess
import sys
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_harness import (PATIENCE_SECONDS, ShellHome, VirtualDisplay, X,  # noqa: E402
                           wait_until)

SHELL = os.environ.get("QUORVEX_TEST_SHELL", "")


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class WebDriver:
    """A WebKitWebDriver process and a minimal W3C WebDriver client for it."""

    def __init__(self, display, home):
        self.port = free_loopback_port()
        env = dict(os.environ, **display.env(), **home.env(),
                   DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        # Its own process group: the shell it starts goes with it.
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        wait_until("WebKitWebDriver to listen", self.ready)
        self.session = None

    def ready(self):
        try:
            return self.call("GET", "/status").get("ready")
        except (urllib.error.URLError, ConnectionError):
            return False

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE_SECONDS) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as failure:
            raise AssertionError(f"{method} {path}: {failure.read().decode()}") from None

    def start_session(self, binary):
        options = {"binary": binary, "args": ["--automation"]}
        value = self.call("POST", "/session", {
            "capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}})
        self.session = value["sessionId"]
        return value

    def in_session(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def script(self, source, *args):
        return self.in_session("POST", "/execute/sync", {"script": source, "args": list(args)})

    def element(self, css):
        found = self.in_session("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def end_session(self):
        if self.session:
            self.in_session("DELETE", "")
            self.session = None

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait()


class Automation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay()
        cls.home = ShellHome()
        cls.driver = WebDriver(cls.display, cls.home)
        try:
            cls.capabilities = cls.driver.start_session(SHELL)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.end_session()
        finally:
            cls.driver.stop()
            cls.home.close()
            cls.display.close()

    def test_session_drives_the_shells_window(self):
        self.assertEqual(self.capabilities["capabilities"]["browserName"], "Quorvex")
        x = X(self.display)
        self.assertEqual(len(x.visible_windows("Quorvex")), 1)

    def test_session_starts_on_the_start_page(self):
        self.assertEqual(self.driver.in_session("GET", "/url"), "quorvex://localhost/pages/app.html")
        self.assertEqual(self.driver.in_session("GET", "/title"), "Shell fixture")

    def test_scripts_see_the_shell(self):
        seen = self.driver.script(
            "return {origin: location.origin, secure: isSecureContext,"
            " bridge: window.__QUORVEX__, webdriver: navigator.webdriver}")
        self.assertEqual(seen, {"origin": "quorvex://localhost", "secure": True,
                                "bridge": {"app": "Quorvex", "version": "0.1.0"},
                                "webdriver": True})

    def test_keys_reach_page_fields(self):
        field = self.driver.element("#target")
        self.driver.in_session("POST", f"/element/{field}/value", {"text": "driven"})
        self.assertEqual(self.driver.script("return document.getElementById('target').value"),
                         "driven")


if __name__ == "__main__":
    if not os.path.isfile(SHELL):
        sys.exit("set QUORVEX_TEST_SHELL to the quorvex-test-shell executable")
    unittest.main(verbosity=2)
