"""Links that ask for a new window in the real window: a web address opens in
the user's default browser (here a stand-in program that records what it was
given, registered for https the way a desktop does), an address inside the app
opens nothing, and no second window appears.

Environment: QUORVEX_TEST_SHELL (the test build of the shell).
"""

import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_harness import ShellHome, VirtualDisplay, X, wait_until  # noqa: E402
from test_automation import WebDriver  # noqa: E402

SHELL = os.environ.get("QUORVEX_TEST_SHELL", "")
PAGE = "quorvex://localhost/pages/links.html"
OUTSIDE = "https://std.example.org/12325?part=4"


def lines(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read().splitlines()
    except FileNotFoundError:
        return []


def register_browser(home, record):
    """A desktop entry for x-scheme-handler/http(s) whose program appends its argument to `record`."""
    env = home.env()
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications)
    program = os.path.join(home.path, "stand-in-browser")
    with open(program, "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    os.chmod(program, stat.S_IRWXU)
    with open(os.path.join(applications, "stand-in-browser.desktop"), "w", encoding="utf-8") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Stand-in browser\n"
                    f"Exec={program} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    os.makedirs(env["XDG_CONFIG_HOME"])
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w", encoding="utf-8") as defaults:
        defaults.write("[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n"
                       "x-scheme-handler/https=stand-in-browser.desktop\n")


class OutsideLinks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay()
        cls.home = ShellHome()
        cls.record = os.path.join(cls.home.path, "opened.txt")
        register_browser(cls.home, cls.record)
        cls.driver = WebDriver(cls.display, cls.home)
        try:
            cls.driver.start_session(SHELL)
            cls.driver.in_session("POST", "/url", {"url": PAGE})
        except Exception:
            cls.tearDownClass()
            raise
        cls.x = X(cls.display)
        wait_until("the shell's window", lambda: cls.x.visible_windows("Quorvex"))

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.end_session()
        finally:
            cls.driver.stop()
            cls.home.close()
            cls.display.close()

    def click(self, css):
        self.driver.in_session("POST", f"/element/{self.driver.element(css)}/click", {})

    def test_a_web_link_opens_in_the_default_browser_and_an_app_link_nowhere(self):
        # The app's own address first: when the web address has been handled
        # after it, the first click has been decided too.
        self.click("#inside")
        self.click("#outside")
        wait_until("the browser given the link", lambda: lines(self.record))
        self.assertEqual(lines(self.record), [OUTSIDE])
        self.assertEqual(len(self.x.visible_windows("Quorvex")), 1, "no second window of the app")
        handles = self.driver.in_session("GET", "/window/handles")
        self.assertEqual(len(handles), 1, "no second web view")


if __name__ == "__main__":
    if not os.path.isfile(SHELL):
        sys.exit("set QUORVEX_TEST_SHELL to the quorvex-test-shell executable")
    unittest.main(verbosity=2)
