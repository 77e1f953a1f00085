#!/usr/bin/env python3
"""The program's start and its first live frame against their peers, runs interleaved (A B A B).

  bench/start_times.py [runs]          (from the source tree, after the build; needs Xvfb,
                                        openbox, xdotool)
  LUMAVIST=/path/to/lumavist bench/start_times.py    times another build of the program

Main window: the time from the start of the process until a window of the program's title is
mapped, for build/bin/lumavist and for build/bin/bare_mdi_frame (a bare wxWidgets MDI frame),
and their resident memory two seconds later.
First live frame: the time from the click on the simulated colour camera in the Camera pane
until its test picture (the yellow bar) is on the screen, against the library's own demo
(build/bin/vondra_demo) opening the same simulated camera and pulling its first frame (the
time of `vondra_demo 1` less that of `vondra_demo 0`, which only loads and enumerates).
The time the X server mapped the window is given as well (its own events, without the poll's
lag). START_ONLY=1 times the start alone. Prints each run and the median of the pairwise ratios."""

import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BIN = os.path.join(ROOT, "build", "bin")
# Where a fresh profile lays out the first camera of the Camera pane, and a point of the yellow
# bar of the simulated camera's test picture in a 1280 x 800 screen (see scripts/screenshot.sh).
CAMERA_LINK = (63, 181)
YELLOW_BAR = (580, 300)


class Screen:
    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.display)

    def pixel(self, x, y):
        image = self.x.XGetImage(self.display, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return (0, 0, 0)
        value = self.x.XGetPixel(image, 0, 0)
        # The image's data and record are Xlib's; one pixel's worth leaks per call, unlike
        # XDestroyImage (a macro) there is nothing to call through ctypes.
        return ((value >> 16) & 255, (value >> 8) & 255, value & 255)


class MapWatch:
    """The moment a top-level window is mapped, from the X server's own events: a connection of
    its own selects the root window's substructure and each new top-level window's structure
    events, a thread waits for them (ctypes lets the interpreter run meanwhile). The poll with
    xdotool sees the map later, by a process start and a walk over the windows."""

    CREATE_NOTIFY, MAP_NOTIFY = 16, 19
    SUBSTRUCTURE_NOTIFY, STRUCTURE_NOTIFY = 1 << 19, 1 << 17

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        self.x.XSetErrorHandler(self.handler)  # a window gone before its events were asked for
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit("cannot open display " + display)
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display), self.SUBSTRUCTURE_NOTIFY)
        self.x.XSync(self.display, 0)
        self.first_map = None
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        event = (ctypes.c_long * 24)()
        root = self.x.XDefaultRootWindow(self.display)
        while self.first_map is None:
            self.x.XNextEvent(self.display, event)
            kind = ctypes.c_int.from_buffer(event).value
            # XCreateWindowEvent: parent and window at words 4 and 5, override_redirect after
            # five ints; XMapEvent: the window at word 5.
            if kind == self.CREATE_NOTIFY and event[4] == root and not ctypes.c_int.from_buffer(event, 68).value:
                self.x.XSelectInput(self.display, event[5], self.STRUCTURE_NOTIFY)
            elif kind == self.MAP_NOTIFY and event[4] == event[5]:
                self.first_map = time.monotonic()


def yellow(rgb):
    # The first frame may come darker than the next ones (the exposure is still settling).
    r, g, b = rgb
    return r > 120 and g > 120 and b < 80 and abs(r - g) < 40


class Desktop:
    """An Xvfb server with its window manager, a HOME and a runtime folder of its own."""

    def __enter__(self):
        self.work = tempfile.mkdtemp()
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten",
                                      "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        for name in ("home", "runtime"):
            os.mkdir(os.path.join(self.work, name), 0o700)
        self.env["HOME"] = os.path.join(self.work, "home")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.work, "runtime")
        self.env["VONDRA_SIMULATE"] = "usb"
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        self.screen = Screen(self.env["DISPLAY"])
        self.maps = MapWatch(self.env["DISPLAY"])
        return self

    def __exit__(self, *args):
        self.wm.terminate()
        self.wm.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def mapped(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return found.returncode == 0 and found.stdout.strip() != b""


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def start(program, live):
    """Seconds until the main window is mapped, its RSS in MB, (live) seconds from the click on
    the camera until the first frame is on the screen, and seconds until the X server mapped
    the first top-level window (MapWatch)."""
    with Desktop() as desk:
        t0 = time.monotonic()
        executable = os.environ.get("LUMAVIST", "") if program == "lumavist" else ""
        proc = subprocess.Popen([executable or os.path.join(BIN, program)], env=desk.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            while not desk.mapped("Lumavist"):
                if time.monotonic() - t0 > 60:
                    raise SystemExit(program + " showed no window in 60 s")
                time.sleep(0.002)
            shown = time.monotonic() - t0
            mapped = desk.maps.first_map - t0 if desk.maps.first_map else shown
            time.sleep(2)
            rss = rss_mb(proc.pid)
            frame = None
            if live and not os.environ.get("START_ONLY"):
                time.sleep(2)  # the camera list fills
                before = desk.screen.pixel(*YELLOW_BAR)
                if yellow(before):
                    raise SystemExit("the picture was there before the click")
                subprocess.run(["xdotool", "mousemove", str(CAMERA_LINK[0]), str(CAMERA_LINK[1])], env=desk.env)
                t1 = time.monotonic()
                subprocess.run(["xdotool", "click", "1"], env=desk.env)
                while not yellow(desk.screen.pixel(*YELLOW_BAR)):
                    if time.monotonic() - t1 > 30:
                        raise SystemExit("no live picture 30 s after the click")
                    time.sleep(0.001)
                frame = time.monotonic() - t1
            return shown, rss, frame, mapped
        finally:
            proc.terminate()
            proc.wait()


def demo_seconds(frames):
    env = dict(os.environ, VONDRA_SIMULATE="usb")
    t0 = time.monotonic()
    subprocess.run([os.path.join(BIN, "vondra_demo"), str(frames)], env=env, stdout=subprocess.DEVNULL, check=True)
    return time.monotonic() - t0


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    shown, rss, frame, xmapped = [], [], [], []
    live = not os.environ.get("START_ONLY")  # START_ONLY=1: the start alone, no live frame
    print("run  program mapped  bare mapped  ratio  RSS MB (program/bare)  first frame  demo open+frame  ratio  load"
          "  X map program  bare  ratio")
    for i in range(runs):
        ours = start("lumavist", True)
        peer = start("bare_mdi_frame", False)
        demo = statistics.median(demo_seconds(1) - demo_seconds(0) for _ in range(3)) if live else 0.0
        shown.append(ours[0] / peer[0])
        rss.append(ours[1] / peer[1])
        frame.append(ours[2] / demo if live else 0.0)
        xmapped.append(ours[3] / peer[3])
        print("%3d  %12.0f ms  %8.0f ms  %5.2f  %7.0f / %-7.0f %5.2f  %8.0f ms  %12.0f ms  %5.2f  %4.1f  %9.0f ms %5.0f ms %5.2f" %
              (i + 1, ours[0] * 1000, peer[0] * 1000, shown[-1], ours[1], peer[1], rss[-1], (ours[2] or 0) * 1000,
               demo * 1000, frame[-1], os.getloadavg()[0], ours[3] * 1000, peer[3] * 1000, xmapped[-1]), flush=True)
    print("median ratios: mapped %.2f, RSS %.2f, first live frame %.2f, X map %.2f" %
          (statistics.median(shown), statistics.median(rss), statistics.median(frame), statistics.median(xmapped)))


if __name__ == "__main__":
    main()
