"""Start-up of the desktop shell beside Debian's MiniBrowser, under Xvfb.

Each round starts one program with a fresh HOME on the same virtual display
and measures, from the moment it is started:
  - mapped:  its first window is visible;
  - painted: the window's page area shows what it finally settles on (the
             launcher) — the first look that matches the last one;
  - memory:  the PSS of all its processes (the program and WebKit's helpers)
             once the page has settled.
The shell serves its own embedded pages; MiniBrowser opens the same launcher
over HTTP from quorvex-server. Rounds alternate between the programs so that
both see the same machine. Printed: medians and the shell / MiniBrowser ratios.
"""

import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x_frames import Display, difference  # noqa: E402

# The page area: below the shell's menu bar and MiniBrowser's tool bar.
TOP_MARGIN = 120
SETTLED_AFTER_S = 1.5    # no visible change for this long: the page has settled
GIVE_UP_AFTER_S = 30
SAME_PICTURE = 0.005     # at most this share of sampled pixels may differ


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_display():
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                                "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        return process, ":" + announced.readline().strip()


def start_server(binary, pages):
    port = free_port()
    data = tempfile.mkdtemp(prefix="quorvex-bench-data-")
    process = subprocess.Popen([binary, "serve", "--pages", pages, "--listen", f"127.0.0.1:{port}",
                                "--data", data], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    origin = f"http://127.0.0.1:{port}"
    deadline = time.monotonic() + 20
    while True:
        try:
            urllib.request.urlopen(origin + "/pages/app.html", timeout=1).read()
            return process, origin, data
        except OSError:
            if time.monotonic() > deadline or process.poll() is not None:
                raise RuntimeError("quorvex-server did not start")
            time.sleep(0.05)


def group_pss_kib(group):
    """The PSS of every live process in a process group, in KiB."""
    total = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if int(fields[2]) != group:
                continue
            with open(f"/proc/{name}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except (OSError, IndexError, ValueError):
            continue
    return total


def visible_window(display_name, pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         env=dict(os.environ, DISPLAY=display_name), capture_output=True,
                         text=True).stdout.split()
    return int(out[0]) if out else None


def window_rectangle(display_name, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                         env=dict(os.environ, DISPLAY=display_name), capture_output=True,
                         text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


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
        mapped = time.monotonic() - started
        left, top, width, height = window_rectangle(display_name, window)
        area = (left, top + TOP_MARGIN, width, max(1, height - TOP_MARGIN))

        # The window maps blank; the page has settled once it has changed from
        # that and then shown no change for SETTLED_AFTER_S.
        looks = []  # (seconds since start, samples), one per visible change
        last_change = time.monotonic()
        while len(looks) < 2 or time.monotonic() - last_change < SETTLED_AFTER_S:
            if time.monotonic() - started > GIVE_UP_AFTER_S:
                raise RuntimeError(f"{command[0]}'s page never settled")
            samples = display.root_samples(*area)
            now = time.monotonic()
            if not looks or difference(samples, looks[-1][1]) > SAME_PICTURE:
                last_change = now
                looks.append((now - started, samples))
            time.sleep(0.005)
        final = looks[-1][1]
        painted = next(t for t, samples in looks if difference(samples, final) <= SAME_PICTURE)
        memory = group_pss_kib(process.pid)
        return mapped, painted, memory / 1024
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
    parser.add_argument("--rounds", type=int, default=18)
    options = parser.parse_args()

    xvfb, display_name = start_display()
    server, origin, data = start_server(options.server, options.pages)
    display = Display(display_name)
    programs = {
        "quorvex": [options.shell],
        "MiniBrowser": [options.minibrowser, origin + "/pages/app.html"],
    }
    results = {name: [] for name in programs}
    try:
        for round_number in range(options.rounds):
            for name, command in programs.items():
                results[name].append(one_round(command, display_name, display))
            print(f"round {round_number + 1}/{options.rounds}: " + "; ".join(
                f"{name} mapped {r[-1][0]:.2f} s painted {r[-1][1]:.2f} s {r[-1][2]:.0f} MiB"
                for name, r in results.items()), file=sys.stderr)
    finally:
        display.close()
        server.terminate()
        server.wait()
        shutil.rmtree(data, ignore_errors=True)
        xvfb.terminate()
        xvfb.wait()

    medians = {name: [statistics.median(r[i] for r in rounds) for i in range(3)]
               for name, rounds in results.items()}
    ours, theirs = medians["quorvex"], medians["MiniBrowser"]
    print(f"start-up over {options.rounds} rounds (medians)")
    print(f"{'':14}{'quorvex':>10}{'MiniBrowser':>13}{'ratio':>8}")
    for index, (label, unit) in enumerate([("window mapped", "s"), ("launcher painted", "s"),
                                            ("memory (PSS)", "MiB")]):
        digits = 2 if unit == "s" else 0
        print(f"{label:<17}{ours[index]:>7.{digits}f} {unit:<3}{theirs[index]:>9.{digits}f} {unit:<3}"
              f"{ours[index] / theirs[index]:>6.2f} x")


if __name__ == "__main__":
    main()
