"""The shell's own texts in the real window: the Help menu holds its items
(not an empty box), and the menus follow the system language, Chinese from the
shell's catalogue and English where none applies.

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
MENUS_BEFORE_HELP = 6  # Quorvex, File, Edit, View, Window, Account
MENU_ROW = 20  # pixels: a menu with its three items and a separator is well above three rows


def open_help_menu(language, shot):
    """Starts the shell in `language`, opens its Help menu from the keyboard and
    returns the menu's (width, height)."""
    display, home, collector = VirtualDisplay(), ShellHome(), Collector()
    shell = Shell(SHELL, display, home, language=language)
    try:
        shell.wait_for_window()
        connect_fixture(shell, collector)
        x = shell.x
        x.focus(shell.window)
        before = x.top_level_windows()
        x.keys("F10")
        first = wait_until("the first menu to open", lambda: x.top_level_windows() - before)
        x.keys(*(["Right"] * MENUS_BEFORE_HELP))
        help_menu = wait_until("the Help menu to open",
                               lambda: (x.top_level_windows() - before - first) or None)
        geometry = x.geometry(next(iter(help_menu)))
        x.save_screenshot(os.path.join(RESULTS, shot))
        x.keys("Escape")
        return geometry[2], geometry[3]
    except Exception:
        print(shell.output(), file=sys.stderr)
        raise
    finally:
        shell.stop()
        collector.close()
        home.close()
        display.close()


class ShellTexts(unittest.TestCase):
    def test_the_help_menu_holds_its_items_in_the_system_language(self):
        english = open_help_menu("en", "first-hour-9-help-menu-en.png")
        chinese = open_help_menu("zh_CN", "first-hour-9-help-menu-zh.png")
        for size in (english, chinese):
            self.assertGreater(size[1], 3 * MENU_ROW, f"the Help menu is not an empty box: {size}")
        # The same three items, drawn from other texts.
        self.assertNotEqual(english[0], chinese[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
