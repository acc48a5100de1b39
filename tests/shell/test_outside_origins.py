"""Pages of another origin in the shell's window, without a WebDriver (which
would answer media requests itself): the production origin is the one other
origin the window shows, and a page of it gets neither the bridge globals nor
the microphone, and cannot frame the page origin's pages.

Environment: QUORVEX_TEST_SHELL (the test build of the shell),
QUORVEX_PRODUCTION_ORIGIN (the production origin it was built with; the test
serves its page there, so that port must be free).
"""

import os
import sys
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_harness import Collector, Shell, ShellHome, VirtualDisplay, connect_fixture  # noqa: E402

SHELL = os.environ.get("QUORVEX_TEST_SHELL", "")
PRODUCTION = urlsplit(os.environ.get("QUORVEX_PRODUCTION_ORIGIN", "http://127.0.0.1:8080"))

# Reports to the collector named in its query what it gets of the shell, then
# frames the page origin's start page and reports whether that page ran in it.
OUTSIDE_PAGE = """<!doctype html><meta charset="utf-8"><title>outside</title>
<script>
(async function () {
  const collector = "http://127.0.0.1:" + new URLSearchParams(location.search).get("collector");
  let microphone;
  try {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    stream.getTracks().forEach((track) => track.stop());
    microphone = "granted";
  } catch (error) {
    microphone = error.name;
  }
  let framedPageRan = false;
  window.addEventListener("message", (event) => {
    if (event.data === "fixture-framed") framedPageRan = true;
  });
  const frame = document.createElement("iframe");
  await new Promise((loaded) => {
    frame.addEventListener("load", loaded);
    frame.src = "quorvex://localhost/pages/app.html";
    document.body.appendChild(frame);
  });
  // A message the framed page sent comes before its load event; one more
  // turn of the loop delivers any that is queued.
  await new Promise((turn) => setTimeout(turn, 0));
  await fetch(collector + "/outside", {method: "POST", headers: {"Content-Type": "text/plain"},
    body: JSON.stringify({href: location.href, bridge: window.__QUORVEX__ !== undefined,
                          internals: window.__QUORVEX_INTERNALS__ !== undefined,
                          microphone, framedPageRan})});
})();
</script>"""


class OutsideSite:
    """Serves OUTSIDE_PAGE on the production origin's port."""

    def __init__(self, host, port):
        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                body = OUTSIDE_PAGE.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        try:
            self.server = ThreadingHTTPServer((host, port), Handler)
        except OSError as error:
            raise AssertionError(f"the production port {port} is taken: {error}") from None
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class ProductionOriginPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = OutsideSite(PRODUCTION.hostname, PRODUCTION.port or 80)
        cls.display = VirtualDisplay()
        cls.home = ShellHome()
        cls.collector = Collector()
        cls.collector.next_address = (
            f"{PRODUCTION.scheme}://{PRODUCTION.netloc}/outside.html?collector={cls.collector.port}")
        cls.shell = Shell(SHELL, cls.display, cls.home)
        try:
            cls.shell.wait_for_window()
            cls.page_report = connect_fixture(cls.shell, cls.collector)
            cls.outside = cls.collector.next("outside")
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
        cls.site.close()

    def test_the_window_shows_the_production_page(self):
        self.assertEqual(urlsplit(self.outside["href"]).netloc, PRODUCTION.netloc)

    def test_the_page_origin_has_the_bridge_and_the_microphone(self):
        self.assertIsNotNone(self.page_report["bridge"])
        self.assertEqual(self.page_report["microphone"], "granted")

    def test_the_production_page_gets_no_bridge_globals(self):
        self.assertEqual((self.outside["bridge"], self.outside["internals"]), (False, False))

    def test_the_production_page_gets_no_microphone(self):
        self.assertEqual(self.outside["microphone"], "NotAllowedError")

    def test_the_production_page_cannot_frame_a_product_page(self):
        self.assertFalse(self.outside["framedPageRan"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
