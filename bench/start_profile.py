#!/usr/bin/env python3
"""Where the program's thread spends its processor time until the main window is mapped.

  bench/start_profile.py [starts] [program]     (needs perf, Xvfb, openbox, xdotool)

Each start runs under `perf record` (2 kHz, call graphs from the unwind tables) on a desktop of
its own, as bench/start_times.py starts it, and ends once a window of the program's title is
mapped. Prints per start: the wall time, the load, the main thread's samples until the map (and
those after the start-up sequence returned), and the milliseconds of samples inside each function
below (a function counts once per sample)."""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import start_times  # noqa: E402

RATE = 2000
FUNCTIONS = ["_dl_start", "gtk_init_check", "epoxy_glx_version", "RunStartupSequence", "WxStartupEnvironment::ScreenDpi",
             "WxStartupEnvironment::BindCameraLibrary", "CMainFrame::LoadFrame", "CMainFrame::BuildMenuBar",
             "MainToolBarResource", "CMainFrame::BuildToolBarControls", "CMainFrame::BuildStatusBar",
             "CMainFrame::BuildPanes", "DockingHost::CreatePanes", "ConfigureCameraPane", "CameraPaneWindow::DialogOf"]


def record(program, data):
    with start_times.Desktop() as desk:
        t0 = time.monotonic()
        perf = subprocess.Popen(["perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "--call-graph", "dwarf,32768", "-F",
                                 str(RATE), "-o", data, program], env=desk.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        while not desk.mapped("Lumavist"):
            if time.monotonic() - t0 > 120:
                raise SystemExit("no window in 120 s")
            time.sleep(0.002)
        mapped = time.monotonic()
        time.sleep(0.3)
        for child in subprocess.run(["pgrep", "-P", str(perf.pid)], stdout=subprocess.PIPE).stdout.split():
            os.kill(int(child), 15)
        perf.wait()
        return mapped - t0, mapped


def samples(data, until):
    """(time, frames) of the main thread's samples up to `until`."""
    text = subprocess.run(["perf", "script", "-i", data, "-F", "pid,tid,time,ip,sym", "--no-inline"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    found, head, frames = [], None, []
    for line in text.splitlines() + [""]:
        if not line.strip():
            if head and head[0] == head[1] and head[2] <= until:
                found.append((head[2], frames))
            head, frames = None, []
        elif head is None:
            m = re.match(r"\s*(\d+)/(\d+)\s+([\d.]+):", line)
            if m:
                head = (int(m.group(1)), int(m.group(2)), float(m.group(3)))
        else:
            frames.append(line.strip().split(" ", 1)[-1])
    return found


def main():
    starts = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    program = sys.argv[2] if len(sys.argv) > 2 else os.path.join(start_times.BIN, "lumavist")
    ms = 1000.0 / RATE
    with tempfile.TemporaryDirectory() as work:
        for i in range(starts):
            data = os.path.join(work, "start%d.data" % i)
            wall, mapped = record(program, data)
            found = samples(data, mapped)
            steps = [t for t, frames in found if any("RunStartupSequence" in f for f in frames)]
            after = sum(1 for t, _ in found if steps and t > max(steps))
            print("start %d: mapped after %.0f ms, load %.1f, program's thread %.0f ms until the map, %.0f ms of it "
                  "after the last start-up step" % (i + 1, wall * 1000, os.getloadavg()[0], len(found) * ms, after * ms))
            for name in FUNCTIONS:
                inside = sum(1 for _, frames in found if any(name in f for f in frames))
                print("  %-42s %6.1f ms" % (name, inside * ms))


if __name__ == "__main__":
    main()
