"""The pages' confirm() and alert() in the real window: each opens as the
application's own dialog over the window, titled "Quorvex" (not with the
page's address), and the page gets back what was chosen in it.

Environment: QUORVEX_TEST_SHELL (the test build of the shell). Screenshots go to
test-results/ at the top of the checkout.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_harness import (  # noqa: E402
    Collector, Shell, ShellHome, VirtualDisplay, connect_fixture, wait_until)

SHELL = os.environ.get("QUORVEX_TEST_SHELL", "")
RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "test-results")


class ScriptDialogs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay()
        cls.home = ShellHome()
        cls.collector = Collector()
        cls.shell = Shell(SHELL, cls.display, cls.home)
        try:
            cls.window = cls.shell.wait_for_window()
            connect_fixture(cls.shell, cls.collector)
        except Exception:
            print(cls.shell.output(), file=sys.stderr)
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()
        cls.collector.close()
        cls.home.close()
        cls.display.close()

    def open_dialog(self, key):
        """Presses `key` in the page; returns the dialog window that opens."""
        x = self.shell.x
        x.focus(self.window)
        x.keys(key)
        dialogs = wait_until("the page's dialog", lambda: [
            window for window in x.visible_windows("Quorvex") if window != self.window])
        self.assertEqual(len(dialogs), 1)
        self.assertEqual(x.visible_windows("JavaScript.*"), [], "no dialog titled with an address")
        return dialogs[0]

    def answer(self, dialog, key):
        x = self.shell.x
        x.focus(dialog)
        x.keys(key)
        wait_until("the dialog to close", lambda: dialog not in x.visible_windows("Quorvex"))
        return self.collector.next("dialog")

    def test_confirm_is_an_application_dialog_and_answers_the_page(self):
        dialog = self.open_dialog("F2")
        x, y, width, height = self.shell.x.geometry(dialog)
        main = self.shell.x.geometry(self.window)
        self.assertLess(width, main[2], "a dialog over the window, not a second window of its size")
        self.shell.x.save_screenshot(os.path.join(RESULTS, "first-hour-4-app-dialog.png"))
        self.assertEqual(self.answer(dialog, "Return"), {"kind": "confirm", "answer": True})
        # Escape is the dialog's Cancel.
        dialog = self.open_dialog("F2")
        self.assertEqual(self.answer(dialog, "Escape"), {"kind": "confirm", "answer": False})

    def test_alert_is_an_application_dialog(self):
        dialog = self.open_dialog("F4")
        self.assertEqual(self.answer(dialog, "Return"), {"kind": "alert", "answer": True})


if __name__ == "__main__":
    unittest.main(verbosity=2)
