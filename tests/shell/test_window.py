"""The shell's window on a real (virtual) display, seen from outside and from the
fixture page inside it.

Environment: QUORVEX_TEST_SHELL (the test build of the shell), QUORVEX_SHELL_SHOTS
(folder for screenshots, optional).
"""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_harness import (  # noqa: E402
    FIXTURE_REPORTED, PATIENCE_SECONDS, Collector, Shell, ShellHome, VirtualDisplay, WindowManager,
    choose_menu_item, close_to, connect_fixture, hex_colour, status_bar_colour, wait_until)

SHELL = os.environ.get("QUORVEX_TEST_SHELL", "")
SHOTS = os.environ.get("QUORVEX_SHELL_SHOTS", "")

INNER_WIDTH, INNER_HEIGHT = 1280, 800
MIN_WIDTH, MIN_HEIGHT = 960, 600


def shot_path(name):
    return os.path.join(SHOTS, name) if SHOTS else None


class FirstStart(unittest.TestCase):
    """One start with a fresh home; the page reports once, the tests read it."""

    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay()
        cls.home = ShellHome()
        cls.collector = Collector()
        cls.shell = Shell(SHELL, cls.display, cls.home)
        try:
            cls.window = cls.shell.wait_for_window()
            cls.report = connect_fixture(cls.shell, cls.collector)
            print("page report:", json.dumps(cls.report, indent=1), file=sys.stderr)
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

    @property
    def x(self):
        return self.shell.x

    def menu_bar_height(self):
        return self.x.geometry(self.window)[3] - self.report["innerHeight"]

    def test_window_title_is_the_product_name(self):
        self.assertEqual(self.x.title(self.window), "Quorvex")

    def test_web_view_area_starts_at_1280_by_800(self):
        self.assertEqual((self.report["innerWidth"], self.report["innerHeight"]),
                         (INNER_WIDTH, INNER_HEIGHT))
        _, _, width, height = self.x.geometry(self.window)
        self.assertEqual(width, INNER_WIDTH)
        self.assertGreater(height, INNER_HEIGHT, "the menu bar sits above the web view")

    def test_window_cannot_be_made_smaller_than_960_by_600(self):
        menu = self.menu_bar_height()
        self.assertEqual(self.x.minimum_size(self.window), (MIN_WIDTH, MIN_HEIGHT + menu))
        try:
            self.x.resize(self.window, 500, 400)
            wait_until("the window to settle at its minimum size", lambda: (
                self.x.geometry(self.window)[2:] == (MIN_WIDTH, MIN_HEIGHT + menu)))
            # Without a window manager the X server applies any size at first
            # and the shell then restores its minimum; the page sees both.
            inner = None
            while inner != (MIN_WIDTH, MIN_HEIGHT):
                resized = self.collector.next("resize")
                inner = (resized["innerWidth"], resized["innerHeight"])
        finally:
            self.x.resize(self.window, INNER_WIDTH, INNER_HEIGHT + menu)

    def test_start_page_is_on_screen(self):
        if SHOTS:
            self.x.save_screenshot(shot_path("first-start.png"))
        shot = self.x.screenshot()
        left, top, width, height = self.x.geometry(self.window)
        colours = shot.distinct_colours(left, top, width, height)
        self.assertGreaterEqual(len(colours), 6, "a blank or single-coloured window")
        fixture_tiles = ["#e53935", "#43a047", "#1e88e5", "#fdd835"]
        for tile in fixture_tiles:
            with self.subTest(tile=tile):
                self.assertTrue(any(close_to(c, hex_colour(tile), 2) for c in colours))
        self.assertTrue(close_to(status_bar_colour(self.shell, shot), FIXTURE_REPORTED))

    def test_page_origin(self):
        expected = {
            "href": "quorvex://localhost/pages/app.html",
            "protocol": "quorvex:",
            "hostname": "localhost",
            "pathname": "/pages/app.html",
            "origin": "quorvex://localhost",
            "secureContext": True,
        }
        for field, value in expected.items():
            with self.subTest(field=field):
                self.assertEqual(self.report[field], value)

    def test_bridge_globals_are_frozen_descriptions_of_the_shell(self):
        bridge, internals = self.report["bridge"], self.report["internals"]
        self.assertEqual(bridge["value"], {"app": "Quorvex", "version": "0.1.0"})
        self.assertIsNotNone(internals, "window.__QUORVEX_INTERNALS__ is missing")
        self.assertEqual(internals["value"]["origin"], "quorvex://localhost")
        for record in (bridge, internals):
            self.assertTrue(record["frozen"])
            self.assertFalse(record["writable"])

    def test_the_page_origin_gets_the_microphone(self):
        self.assertEqual(self.report["microphone"], "granted")

    def test_user_agent_is_the_web_views_own(self):
        self.assertNotIn("Quorvex", self.report["userAgent"])
        self.assertIn("AppleWebKit", self.report["userAgent"])

    def test_loopback_fetch_carries_the_page_origin(self):
        fetched = self.report["loopbackFetch"]
        self.assertEqual(fetched.get("status"), 200, fetched)
        self.assertEqual(json.loads(fetched["body"]), {"origin": "quorvex://localhost"})
        self.assertIn(("/echo", "quorvex://localhost"), self.collector.origins)

    def test_assets_are_answered_by_the_store(self):
        stylesheet = self.report["stylesheet"]
        self.assertEqual((stylesheet["status"], stylesheet["contentType"]), (200, "text/css"))
        self.assertEqual(stylesheet["allowOrigin"], "quorvex://localhost")
        missing = self.report["missingAsset"]
        self.assertEqual(missing["status"], 500)
        self.assertEqual(missing["body"], "asset not found: assets/images/missing.png")
        self.assertEqual(missing["contentType"], "text/plain")
        self.assertEqual(missing["allowOrigin"], "quorvex://localhost")

    def test_service_worker_registration_does_not_break_the_page(self):
        outcome = self.report["serviceWorker"]
        print("service worker registration:", outcome, file=sys.stderr)
        self.assertTrue(outcome.startswith(("registered", "refused")), outcome)

    def test_about_box_names_the_product(self):
        choose_menu_item(self.shell, 0, 1)  # Quorvex > About Quorvex
        about = wait_until("the About box", lambda: self.x.visible_windows("About Quorvex"))[0]
        if SHOTS:
            self.x.save_screenshot(shot_path("about.png"))
        self.x.focus(about)
        self.x.keys("Escape")
        wait_until("the About box to close", lambda: not self.x.visible_windows("About Quorvex"))

    def edit(self, *keys):
        """Presses keys in the page, then Enter, and returns the edit fields."""
        self.x.keys(*keys, "Return")
        return self.collector.next("edit")

    def start_editing(self, text):
        """Empties the edit fields and types `text` into the source field."""
        self.x.focus(self.window)
        self.x.keys("Escape")
        self.x.type(text)

    def test_edit_shortcuts_select_copy_paste_and_undo(self):
        self.start_editing("power line 42")
        fields = self.edit("ctrl+a", "ctrl+c", "Tab", "ctrl+v")
        self.assertEqual(fields, {"source": "power line 42", "target": "power line 42",
                                  "focused": "target"})
        fields = self.edit("ctrl+z")
        self.assertEqual((fields["source"], fields["target"]), ("power line 42", ""))

    def test_edit_menu_items(self):
        def choose(row):
            choose_menu_item(self.shell, 2, row)  # the third menu is Edit

        self.start_editing("menu text")
        choose(6)  # Select All
        choose(4)  # Copy
        self.x.keys("Tab")
        choose(5)  # Paste
        fields = self.edit()
        self.assertEqual(fields, {"source": "menu text", "target": "menu text",
                                  "focused": "target"})


class WithWindowManager(unittest.TestCase):
    """Under a window manager, which is what applies full screen, maximizing and
    the size hints on a desktop."""

    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay(width=1600, height=1000)
        cls.home = ShellHome()
        cls.window_manager = WindowManager(cls.display, cls.home)
        cls.collector = Collector()
        cls.shell = Shell(SHELL, cls.display, cls.home)
        try:
            cls.window = cls.shell.wait_for_window()
            report = connect_fixture(cls.shell, cls.collector)
            cls.menu_height = cls.shell.x.geometry(cls.window)[3] - report["innerHeight"]
        except Exception:
            print(cls.shell.output(), file=sys.stderr)
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()
        cls.collector.close()
        cls.window_manager.close()
        cls.home.close()
        cls.display.close()

    @property
    def x(self):
        return self.shell.x

    def inner_size_after_resizing(self, expected):
        """Reads the page's resize records until one shows `expected`; all of
        them must respect the minimum size."""
        inner = None
        while inner != expected:
            resized = self.collector.next("resize")
            inner = (resized["innerWidth"], resized["innerHeight"])
            self.assertGreaterEqual(inner[0], MIN_WIDTH)
            self.assertGreaterEqual(inner[1], MIN_HEIGHT)
        return inner

    def wait_for_state(self, present, absent=()):
        wait_until(f"window state {present} without {absent}", lambda: (
            set(present) <= self.x.window_state(self.window)
            and not set(absent) & self.x.window_state(self.window)))

    def test_window_has_decorations(self):
        left, right, top, bottom = self.x.frame_extents(self.window)
        self.assertGreater(top, 0, "no title bar")

    def test_the_page_never_gets_less_than_960_by_600(self):
        try:
            self.x.resize(self.window, 500, 400)
            self.inner_size_after_resizing((MIN_WIDTH, MIN_HEIGHT))
            self.assertEqual(self.x.geometry(self.window)[2:],
                             (MIN_WIDTH, MIN_HEIGHT + self.menu_height))
        finally:
            self.x.resize(self.window, INNER_WIDTH, INNER_HEIGHT + self.menu_height)
            self.inner_size_after_resizing((INNER_WIDTH, INNER_HEIGHT))

    def test_view_menu_enters_full_screen_and_f11_leaves_it(self):
        choose_menu_item(self.shell, 3, 1)  # View > Enter Full Screen
        self.wait_for_state({"_NET_WM_STATE_FULLSCREEN"})
        self.inner_size_after_resizing((1600, 1000 - self.menu_height))
        page_background = hex_colour("#102a4c")
        wait_until("the page to fill the screen", lambda: close_to(
            self.x.screenshot().pixel(1590, 500), page_background))
        if SHOTS:
            self.x.save_screenshot(shot_path("full-screen.png"))
        self.x.keys("F11")
        self.wait_for_state(set(), {"_NET_WM_STATE_FULLSCREEN"})
        self.inner_size_after_resizing((INNER_WIDTH, INNER_HEIGHT))

    def test_zoom_maximizes_and_restores(self):
        maximized = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
        choose_menu_item(self.shell, 4, 2)  # Window > Zoom
        self.wait_for_state(maximized)
        choose_menu_item(self.shell, 4, 2)
        self.wait_for_state(set(), maximized)
        self.inner_size_after_resizing((INNER_WIDTH, INNER_HEIGHT))

    def test_minimize_hides_the_window(self):
        choose_menu_item(self.shell, 4, 1)  # Window > Minimize
        try:
            self.wait_for_state({"_NET_WM_STATE_HIDDEN"})
        finally:
            self.x.run("xdotool", "windowactivate", "--sync", str(self.window))
            self.wait_for_state(set(), {"_NET_WM_STATE_HIDDEN"})


class Lifecycle(unittest.TestCase):
    """Closing, quitting, restarting: each test starts the shell itself."""

    def setUp(self):
        self.display = VirtualDisplay()
        self.home = ShellHome()
        self.collector = Collector()
        self.shells = []

    def tearDown(self):
        for shell in self.shells:
            shell.stop()
        self.collector.close()
        self.home.close()
        self.display.close()

    def start(self):
        shell = Shell(SHELL, self.display, self.home)
        self.shells.append(shell)
        shell.wait_for_window()
        return shell

    def close_with(self, shell, shortcut):
        shell.x.focus(shell.window)
        shell.x.keys(shortcut)
        status = shell.wait_for_exit()
        self.assertEqual(status, 0, shell.output())
        self.assertEqual(shell.x.visible_windows("Quorvex"), [])

    def test_close_window_ends_the_process(self):
        shell = self.start()
        connect_fixture(shell, self.collector)
        self.close_with(shell, "ctrl+w")

    def test_quit_ends_the_process(self):
        shell = self.start()
        connect_fixture(shell, self.collector)
        self.close_with(shell, "ctrl+q")

    def test_local_storage_survives_a_restart(self):
        first = self.start()
        self.assertIsNone(connect_fixture(first, self.collector)["previousVisits"])
        self.close_with(first, "ctrl+w")
        second = self.start()
        self.assertEqual(connect_fixture(second, self.collector)["previousVisits"], "1")
        self.close_with(second, "ctrl+q")


class WithoutDisplay(unittest.TestCase):
    def test_the_shell_fails_with_a_clear_message(self):
        home = ShellHome()
        self.addCleanup(home.close)
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(home.env(), GDK_BACKEND="x11", DBUS_SESSION_BUS_ADDRESS="disabled:")
        done = subprocess.run([SHELL], env=env, capture_output=True, text=True,
                              timeout=PATIENCE_SECONDS)
        self.assertEqual(done.returncode, 1)
        self.assertIn("quorvex: error while running the application: cannot open the display",
                      done.stderr)


if __name__ == "__main__":
    if not os.path.isfile(SHELL):
        sys.exit("set QUORVEX_TEST_SHELL to the quorvex-test-shell executable")
    unittest.main(verbosity=2)
