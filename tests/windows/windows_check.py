#!/usr/bin/env python3
"""End-to-end checks of the Windows build (build-windows/moxa-demo.exe) under
Wine, on a private Xvfb and a private Wine prefix made for the run:
  window   the window is 640 x 480 at 0, 0, captioned "Moxa demo"; with no
           sound device the show plays silent (a debug line says so);
           Escape ends it with status 0
  close    a close request from the window system (WM_DELETE_WINDOW) ends it with 0
  capture  --capture at several times gives the Linux build's frames (byte
           for byte, else within the browser check's tolerance)
  missing  without sync.vrb: the box "Cannot open file sync.vrb" (Return
           closes it), status 1
  sound    with PulseAudio's null sink: the music's heard position follows
           the clock within a frame
Usage: windows_check.py ROOT [CHECK...]  (default: every check)"""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from web_check import FAR_LIMIT, MEAN_LIMIT, TILE, TILE_LIMIT, read_png  # noqa: E402

CAPTION = "Moxa demo"
CAPTURE_SECONDS = [2, 9, 12, 25, 40, 60]
FRAME_SECONDS = 1 / 60


class Failure(Exception):
    pass


def compare_png(a, b):
    """(mean difference per channel, fraction of pixels far apart, worst
    32 x 32 tile's mean difference), as the browser check measures."""
    wa, ha, ca, rows_a = read_png(a)
    wb, hb, cb, rows_b = read_png(b)
    if (wa, ha) != (wb, hb):
        raise Failure("frame sizes differ: %s, %s" % (a, b))
    total, far = 0, 0
    tiles = [0] * (((wa + TILE - 1) // TILE) * ((ha + TILE - 1) // TILE))
    for y in range(ha):
        ra, rb = rows_a[y], rows_b[y]
        tile_row = (y // TILE) * ((wa + TILE - 1) // TILE)
        for x in range(wa):
            d = [abs(ra[x * ca + i] - rb[x * cb + i]) for i in range(3)]
            total += sum(d)
            tiles[tile_row + x // TILE] += sum(d)
            far += max(d) > 48
    return total / (wa * ha * 3), far / (wa * ha), max(tiles) / (TILE * TILE * 3)


class XServer:
    """A private Xvfb whose display number it reports itself (-displayfd)."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


class DeleteWindow:
    """Sends WM_DELETE_WINDOW to a window, as a window manager's close button does."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure("cannot open " + display)

    def send(self, window):
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)
        self.x.XCloseDisplay(self.display)


class Checker:
    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.running = []
        self.exe = os.path.join(self.root, "build-windows", "moxa-demo.exe")
        self.data = os.path.join(self.root, "build-windows", "data")
        self.linux = os.path.join(self.root, "build", "moxa-demo")
        self.work = tempfile.mkdtemp(prefix="moxa-windows-")
        self.failures = []
        self.xserver = XServer()
        self.env = dict(os.environ, DISPLAY=self.xserver.display, WINEPREFIX=os.path.join(self.work, "prefix"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
        # No sound device unless a check brings its own.
        self.env.pop("PULSE_SERVER", None)
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.work, "no-sound")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.pulse = None
        self.make_prefix()

    def make_prefix(self):
        started = time.time()
        subprocess.run(["wine", "wineboot", "-i"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Without a window manager every window's end otherwise stalls; a
        # crash must not wait for a click on its dialog.
        for key, name, kind, value in [(r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ", "N"),
                                       (r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", "0")]:
            subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"], env=self.env,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print("Wine prefix made in %.1f s" % (time.time() - started))

    def start(self, arguments, cwd=None, env=None, exe=None):
        log = open(os.path.join(self.work, "run-%d.log" % time.monotonic_ns()), "w+")
        process = subprocess.Popen(["wine", exe or self.exe] + arguments, cwd=cwd or self.data, env=env or self.env,
                                   stdout=log, stderr=subprocess.STDOUT)
        self.running.append((process, log))
        return process, log

    def log_tail(self):
        """The end of the last run's output, for a failure's message."""
        if not self.running:
            return ""
        log = self.running[-1][1]
        log.flush()
        with open(log.name) as text:
            return "\n" + text.read()[-1500:]

    def finish(self, process, log, timeout=60):
        try:
            status = process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s" % timeout + self.log_tail())
        self.running.remove((process, log))
        log.seek(0)
        output = log.read()
        log.close()
        if "Unhandled exception" in output:
            raise Failure("the program crashed:\n" + output[-2000:])
        return status, output

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool"] + list(arguments), env=self.env, capture_output=True, text=True).stdout

    def find_window(self, name, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            ids = self.xdotool("search", "--name", "^%s$" % name).split()
            if ids:
                return int(ids[0])
            time.sleep(0.2)
        raise Failure('no window "%s" within %d s' % (name, timeout) + self.log_tail())

    def geometry(self, window):
        text = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True,
                              text=True).stdout
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", text).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def expect(self, condition, text):
        print(("ok    " if condition else "FAIL  ") + text)
        if not condition:
            self.failures.append(text)

    # The checks.

    def check_window(self):
        process, log = self.start(["--debug"])
        window = self.find_window(CAPTION)
        time.sleep(3)  # well into the show
        self.expect(self.geometry(window) == (0, 0, 640, 480), "the window is 640 x 480 at 0, 0: %s" %
                    (self.geometry(window),))
        self.xdotool("key", "--window", str(window), "Escape")
        status, output = self.finish(process, log)
        self.expect(status == 0, "Escape ends the show with 0 (status %d)" % status)
        self.expect("No sound: no audio output device" in output, "without a sound device the show runs silent")
        self.expect("First frame of the show presented" in output, "the show was shown")

    def check_close(self):
        process, log = self.start([])
        window = self.find_window(CAPTION)
        time.sleep(2)
        DeleteWindow(self.env["DISPLAY"]).send(window)
        status, _ = self.finish(process, log)
        self.expect(status == 0, "a close request ends the show with 0 (status %d)" % status)

    def linux_frames(self, directory, start, end):
        env = dict(os.environ, DISPLAY=self.env["DISPLAY"], SDL_AUDIODRIVER="dummy")
        subprocess.run([self.linux, "--capture", directory, "--from", str(start), "--to", str(end)],
                       cwd=os.path.join(self.root, "build", "data"), env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def check_capture(self):
        for seconds in CAPTURE_SECONDS:
            end = "%.4f" % (seconds + FRAME_SECONDS / 2)
            windows_dir = os.path.join(self.work, "windows-%d" % seconds)
            linux_dir = os.path.join(self.work, "linux-%d" % seconds)
            process, log = self.start(["--capture", "Z:" + windows_dir.replace("/", "\\"), "--from", str(seconds),
                                       "--to", end])
            status, output = self.finish(process, log, timeout=120)
            self.linux_frames(linux_dir, seconds, end)
            frame = "frame-000000.png"
            windows_png, linux_png = os.path.join(windows_dir, frame), os.path.join(linux_dir, frame)
            if status != 0 or not os.path.exists(windows_png):
                self.expect(False, "capture at %d s (status %d):\n%s" % (seconds, status, output[-1000:]))
                continue
            with open(windows_png, "rb") as a, open(linux_png, "rb") as b:
                if a.read() == b.read():
                    self.expect(True, "capture at %d s: the Linux build's frame, byte for byte" % seconds)
                    continue
            mean, far, tile = compare_png(windows_png, linux_png)
            self.expect(mean <= MEAN_LIMIT and far <= FAR_LIMIT and tile <= TILE_LIMIT,
                        "capture at %d s matches the Linux build's: mean %.2f, far %.4f, worst tile %.1f" %
                        (seconds, mean, far, tile))

    def check_missing(self):
        # The program alone: the data beside build-windows' program would be found.
        data = os.path.join(self.work, "no-sync")
        shutil.copytree(self.data, data)
        os.remove(os.path.join(data, "sync.vrb"))
        lone = os.path.join(self.work, "lone")
        os.makedirs(lone)
        exe = shutil.copy(self.exe, lone)
        process, log = self.start([], cwd=data, exe=exe)
        box = self.find_window("Error")
        self.xdotool("key", "--window", str(box), "Return")
        status, output = self.finish(process, log)
        self.expect(status == 1, "a missing sync.vrb ends with 1 (status %d)" % status)
        self.expect("Cannot open file sync.vrb" in output, "its message is written: " + output.strip()[-200:])

    def check_sound(self):
        home = os.path.join(self.work, "pulse")
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, mode=0o700)
        env = dict(self.env, HOME=home, XDG_RUNTIME_DIR=runtime)
        self.pulse = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                       "-L", "module-null-sink", "-L", "module-native-protocol-unix"],
                                      env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + 10
        while not os.path.exists(os.path.join(runtime, "pulse", "native")) and time.time() < end:
            time.sleep(0.1)
        process, log = self.start(["--debug"], env=env)
        window = self.find_window(CAPTION)
        time.sleep(8)
        self.xdotool("key", "--window", str(window), "Escape")
        status, output = self.finish(process, log)
        drifts = [abs(float(d)) for d in re.findall(r"^Music [\d.]+ s, clock [\d.]+ s, drift (-?[\d.]+) ms",
                                                    output, re.M)]
        self.expect(status == 0, "the show with sound ends with 0 (status %d)" % status)
        self.expect(len(drifts) >= 5 and max(drifts) <= 1000 / 60,
                    "the music follows the clock within a frame: %d readings, worst %.2f ms" %
                    (len(drifts), max(drifts) if drifts else -1))

    def close(self):
        for process, log in self.running:
            process.kill()
            process.wait()
            log.close()
        if self.pulse:
            self.pulse.terminate()
            self.pulse.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.xserver.stop()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    root = sys.argv[1]
    names = sys.argv[2:] or ["window", "close", "capture", "missing", "sound"]
    checker = Checker(root)
    try:
        for name in names:
            print("== " + name)
            try:
                getattr(checker, "check_" + name)()
            except Failure as failure:
                checker.expect(False, "%s: %s" % (name, failure))
    finally:
        checker.close()
    if checker.failures:
        print("%d check(s) failed" % len(checker.failures))
        return 1
    print("every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
