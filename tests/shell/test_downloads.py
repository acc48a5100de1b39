"""Downloads started by a page in the real window: a generated file behind a
blob: link lands in the download folder of the user (XDG_DOWNLOAD_DIR) under
its suggested name, a second one of the same name gets a number, and a notice
over the page says where the file went.

Environment: QUORVEX_TEST_SHELL (the test build of the shell), QUORVEX_SHELL_SHOTS
(folder for screenshots, optional).
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_harness import ShellHome, VirtualDisplay, X, wait_until  # noqa: E402
from test_automation import WebDriver  # noqa: E402

SHELL = os.environ.get("QUORVEX_TEST_SHELL", "")
SHOTS = os.environ.get("QUORVEX_SHELL_SHOTS", "")

PAGE = "quorvex://localhost/pages/downloads.html"
REPORT_NAME = "line-report.csv"
REPORT_TEXT = "time,voltage\n08:00,230.1\n08:30,229.8\n"


def contents(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except FileNotFoundError:
        return None


class Downloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay()
        cls.home = ShellHome()
        # The user's download folder, as xdg-user-dirs records it.
        cls.folder = os.path.join(cls.home.path, "Fetched")
        config = cls.home.env()["XDG_CONFIG_HOME"]
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
        cls.driver = WebDriver(cls.display, cls.home)
        try:
            cls.driver.start_session(SHELL)
            cls.driver.in_session("POST", "/url", {"url": PAGE})
        except Exception:
            cls.tearDownClass()
            raise
        cls.x = X(cls.display)
        cls.window = wait_until("the shell's window", lambda: cls.x.visible_windows("Quorvex"))[0]

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.end_session()
        finally:
            cls.driver.stop()
            cls.home.close()
            cls.display.close()

    def download(self):
        self.driver.in_session("POST", f"/element/{self.driver.element('#download')}/click", {})

    def notice_area(self):
        """The colours along the bottom middle of the web view, where notices show."""
        left, top, width, height = self.x.geometry(self.window)
        shot = self.x.screenshot()
        return shot.distinct_colours(left + width // 4, top + height - 90, width // 2, 80)

    def test_two_downloads_of_one_name_make_two_files(self):
        first = os.path.join(self.folder, REPORT_NAME)
        second = os.path.join(self.folder, "line-report (1).csv")
        page_only = self.notice_area()

        self.download()
        wait_until("the first download", lambda: contents(first) == REPORT_TEXT)
        wait_until("the notice saying where it went", lambda: self.notice_area() != page_only)
        if SHOTS:
            self.x.save_screenshot(os.path.join(SHOTS, "download-notice.png"))

        self.download()
        wait_until("the second download", lambda: contents(second) == REPORT_TEXT)
        self.assertEqual(sorted(os.listdir(self.folder)), sorted([REPORT_NAME, "line-report (1).csv"]))
        self.assertEqual(contents(first), REPORT_TEXT, "the first file was overwritten")


if __name__ == "__main__":
    if not os.path.isfile(SHELL):
        sys.exit("set QUORVEX_TEST_SHELL to the quorvex-test-shell executable")
    unittest.main(verbosity=2)
