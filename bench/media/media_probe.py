"""Playing a video of more than 100 MB: the shell, serving it from its
embedded page set, beside Debian's MiniBrowser playing the same file over HTTP
from quorvex-server, under Xvfb.

Each round starts one program with a fresh HOME on its page (a full-window,
muted, looping video) and measures from the moment it is started:
  - first frame: the page area first shows the video's picture;
  - memory:      the PSS of all its processes after PLAYING_S of playback.
Rounds alternate between the programs. Printed: medians and the ratios.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup"))
from startup_probe import (TOP_MARGIN, group_pss_kib, start_display, start_server,  # noqa: E402
                           visible_window, window_rectangle)
from x_frames import Display  # noqa: E402

PLAYING_S = 5
GIVE_UP_AFTER_S = 60
# The test picture's colour bars against the page's black: a frame is on
# screen once the page area holds this many coarse colours.
PICTURE_COLOURS = 8


def coarse_colours(samples):
    return {(samples[i] >> 5, samples[i + 1] >> 5, samples[i + 2] >> 5)
            for i in range(0, len(samples), 3)}


def one_round(command, display_name, display):
    home = tempfile.mkdtemp(prefix="quorvex-bench-home-")
    env = dict(os.environ, DISPLAY=display_name, HOME=home,
               XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
               XDG_CONFIG_HOME=f"{home}/config", XDG_RUNTIME_DIR=f"{home}/runtime",
               DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1", GDK_BACKEND="x11")
    os.makedirs(f"{home}/runtime", mode=0o700)
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        window = None
        while window is None:
            if time.monotonic() - started > GIVE_UP_AFTER_S or process.poll() is not None:
                raise RuntimeError(f"{command[0]} showed no window")
            window = visible_window(display_name, process.pid)
        left, top, width, height = window_rectangle(display_name, window)
        area = (left, top + TOP_MARGIN, width, max(1, height - TOP_MARGIN))
        while True:
            if time.monotonic() - started > GIVE_UP_AFTER_S:
                raise RuntimeError(f"{command[0]} showed no video frame")
            samples = display.root_samples(*area, step=16)
            if samples and len(coarse_colours(samples)) >= PICTURE_COLOURS:
                first_frame = time.monotonic() - started
                break
            time.sleep(0.01)
        time.sleep(PLAYING_S)
        return first_frame, group_pss_kib(process.pid) / 1024
    finally:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--pages", required=True)
    parser.add_argument("--minibrowser", default="/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()

    xvfb, display_name = start_display()
    server, origin, data = start_server(options.server, options.pages)
    display = Display(display_name)
    programs = {"quorvex": [options.shell],
                "MiniBrowser": [options.minibrowser, origin + "/pages/app.html"]}
    results = {name: [] for name in programs}
    try:
        for number in range(options.rounds):
            for name, command in programs.items():
                results[name].append(one_round(command, display_name, display))
            print(f"round {number + 1}/{options.rounds}: " + "; ".join(
                f"{name} first frame {r[-1][0]:.2f} s, {r[-1][1]:.0f} MiB playing"
                for name, r in results.items()), file=sys.stderr)
    finally:
        display.close()
        server.terminate()
        server.wait()
        shutil.rmtree(data, ignore_errors=True)
        xvfb.terminate()
        xvfb.wait()

    size = os.path.getsize(os.path.join(options.pages, "assets", "videos", "long-test-picture.mp4"))
    medians = {name: [statistics.median(r[i] for r in rounds) for i in range(2)]
               for name, rounds in results.items()}
    ours, theirs = medians["quorvex"], medians["MiniBrowser"]
    print(f"a {size / 1e6:.0f} MB video, {options.rounds} rounds (medians)")
    print(f"{'':22}{'quorvex':>10}{'MiniBrowser':>13}{'ratio':>8}")
    print(f"{'first frame':<25}{ours[0]:>5.2f} s  {theirs[0]:>8.2f} s  {ours[0] / theirs[0]:>5.2f} x")
    print(f"{'memory while playing':<25}{ours[1]:>5.0f} MiB{theirs[1]:>8.0f} MiB{ours[1] / theirs[1]:>5.2f} x")


if __name__ == "__main__":
    main()
