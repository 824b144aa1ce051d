#!/usr/bin/env python3
"""End-to-end checks of the Windows build (build-windows/moxa-demo.exe) under
Wine, on a private Xvfb and a private Wine prefix made for the run:
  window   the window is 640 x 480 at 0, 0, captioned "Moxa demo", carries
           the program's icon, and shows the loading picture before the show; F11 and Alt+Enter each switch
           a borderless window the size of the screen and back; with no sound
           device the show plays silent (a debug line says so); Escape ends
           it with status 0
  close    a close request from the window system (WM_DELETE_WINDOW) ends it with 0
  capture  --capture at several times gives the Linux build's frames (byte
           for byte, else within the browser check's tolerance)
  missing  without sync.vrb: the box "Cannot open file sync.vrb" (Return
           closes it), status 1
  startup  the hostile data files of tests/e2e/hostile_files.txt (the Linux
           end-to-end test's table) end as on Linux: a box and status 1 with
           the message, or the show with the refusal on the debug channel;
           and without glu32.dll or opengl32.dll (disabled for the run) the
           start-up error in a box, status 1
  video    --video without ffmpeg.exe on PATH: the one-line error, status 2
  debugger the debugger channel (OutputDebugStringW, shown by Wine's trace)
           gets every debug line of a run, in the order of the --debug lines
           on standard error, up to the last one before exit; and the lines
           queued before an abort, std::terminate or an unhandled exception
  sound    with PulseAudio's null sink: the music's heard position follows
           the clock within a frame; a 48 kHz and a 22.05 kHz mono
           soundtrack play and are analysed
  names    in folders named in Latin, Greek and CJK letters: a capture with
           a contact sheet and a video (a stand-in ffmpeg.exe records the
           names it gets), --data, --analyse, and the box for a missing
           sync.vrb (its text read back from the box) name them as they are
  program  the executable is a GUI program whose resources hold the icon
           (16 to 256 pixels), the version and the manifest (per-monitor DPI
           awareness, UTF-8 code page, the supported Windows versions)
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
SCREEN = (1280, 1024)
FIRST_FRAME = "First frame of the show presented"
HOSTILE_TABLE = os.path.join("tests", "e2e", "hostile_files.txt")
# The start-up error on a machine without GLU or without OpenGL: the DLL
# disabled for the run (Wine's text for the system's error follows the colon).
MISSING_LIBRARIES = [
    ("glu32", "Cannot start OpenGL: cannot load glu32.dll (the GLU library): Module not found."),
    ("opengl32", "Cannot start OpenGL: cannot load opengl32.dll (the OpenGL library): Module not found."),
]
# Each key switches to fullscreen and back.
FULLSCREEN_KEYS = [("F11", "F11"), ("Alt+Enter", "alt+Return")]
# The loading picture on screen against the JPEG, both as 16 x 12 block means
# of brightness: it matches when the mean difference is under this share of
# the JPEG's own difference from black (a black window, or the show, is far
# off; Wine's JPEG decoder and the window's scaling are close).
LOADING_BLOCKS = (16, 12)
LOADING_MATCH = 0.25
VIDEO_ERROR = "moxa-demo: --video needs ffmpeg, which was not found on PATH"
# A folder as a user outside ASCII names it: an accented user folder, and
# Greek and CJK letters in the folder the program is unpacked into.
NAMED_FOLDERS = ["T\u00e9l\u00e9chargements", "moxa d\u00e9mo \u00fc \u03b5\u03b9\u03ba\u03cc\u03bd\u03b5\u03c2 "
                 "\u753b\u50cf"]
# The programs the checks run beside the demo (cmake/windows-tests.cmake).
HELPER_PROGRAMS = os.path.join("build-windows", "cmake")
# The Windows program's resources (packaging/windows/).
ICON_SIZES = [16, 32, 48, 64, 128, 256]
MANIFEST_PARTS = ["<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
                  "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8<",
                  "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"]
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
PE_GUI_SUBSYSTEM = 2


class Failure(Exception):
    pass


def unescape(text):
    """The escapes of the hostile-file table and of Wine's debug channels:
    \\\\ \\n \\r \\t \\0 \\" \\xHH."""
    out, i = bytearray(), 0
    simple = {"\\": 0x5C, "n": 0x0A, "r": 0x0D, "t": 0x09, "0": 0x00, '"': 0x22}
    while i < len(text):
        if text[i] != "\\":
            out += text[i].encode("latin-1")
            i += 1
        elif text[i + 1:i + 2] in simple:
            out.append(simple[text[i + 1]])
            i += 2
        elif text[i + 1:i + 2] == "x" and re.fullmatch(r"[0-9a-fA-F]{2}", text[i + 2:i + 4]):
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            raise Failure("bad escape in %r" % text)
    return bytes(out)


def read_hostile_table(path):
    """The cases of the hostile-file table, as dictionaries (name, file,
    status, message, bytes); the format is described at the table's head."""
    cases = []
    with open(path, encoding="latin-1") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition(" ")
            if key == "case":
                cases.append({"name": value, "bytes": b""})
            elif cases and key in ("file", "message"):
                cases[-1][key] = value
            elif cases and key == "status" and value in ("0", "1"):
                cases[-1]["status"] = int(value)
            elif cases and key in ("text", "bytes"):
                cases[-1]["bytes"] += unescape(value + ("\\n" if key == "text" else ""))
            else:
                raise Failure("%s:%d: cannot read %r" % (path, number, line))
    for case in cases:
        if not {"file", "status", "message"} <= case.keys():
            raise Failure("%s: case %r is incomplete" % (path, case["name"]))
    return cases


# A message to the debugger as Wine shows it: OutputDebugStringA on its
# debugstr channel; OutputDebugStringW, converted to the ANSI code page, on its
# seh channel (DEBUGGER_TRACE turns both on), whose other lines are the
# exceptions that carry the messages.
DEBUGGER_TRACE = "-all,warn+debugstr,warn+seh"
DEBUGGER_LINE = re.compile(r'^[0-9a-f]+:warn:(?:debugstr|seh):OutputDebugStringA "(.*)"$')
DEBUGGER_OTHER_TRACE = re.compile(r"^[0-9a-f]+:warn:seh:")
# The ways a process ends (tests/windows/programs/debugger_ending.cpp), and
# the lines it queues before.
DEBUGGER_ENDINGS = ["exit", "abort", "terminate", "throw", "fault"]
DEBUGGER_ENDING_LINES = 300
# What the host's sound library says of a machine without a sound card.
HOST_SOUND_NOISE = "ALSA lib "


def pe_resources(path):
    """(subsystem, {(type, id): bytes}) of a 64-bit PE file: its optional
    header's subsystem and the leaves of its resource tree (type, name, then
    language; the first language of each)."""
    with open(path, "rb") as file:
        image = file.read()
    u16 = lambda at: int.from_bytes(image[at:at + 2], "little")
    u32 = lambda at: int.from_bytes(image[at:at + 4], "little")
    header = u32(0x3C)
    if image[header:header + 4] != b"PE\0\0":
        raise Failure(path + " is no PE file")
    sections, optional_size = u16(header + 6), u16(header + 20)
    optional = header + 24
    if u16(optional) != 0x20B:
        raise Failure(path + " is no 64-bit PE file")
    subsystem = u16(optional + 68)
    resource_rva = u32(optional + 112 + 2 * 8)
    table = optional + optional_size
    spans = [(u32(at + 12), u32(at + 8), u32(at + 20)) for at in range(table, table + 40 * sections, 40)]

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise Failure("%s: address %#x is in no section" % (path, rva))

    base = offset(resource_rva) if resource_rva else None

    def entries(directory):
        count = u16(directory + 12) + u16(directory + 14)
        return [(u32(at), u32(at + 4)) for at in range(directory + 16, directory + 16 + 8 * count, 8)]

    resources = {}
    for kind, to_names in entries(base) if base is not None else []:
        for name, to_languages in entries(base + (to_names & 0x7FFFFFFF)):
            language = entries(base + (to_languages & 0x7FFFFFFF))[0][1]
            leaf = base + language
            resources[(kind, name)] = image[offset(u32(leaf)):offset(u32(leaf)) + u32(leaf + 4)]
    return subsystem, resources


def lines_of(output):
    """The program's output as lines, without Windows' carriage returns."""
    return [line.rstrip("\r") for line in output.split("\n")]


def jpeg_rgb(path):
    """A JPEG's pixels as RGB bytes (decoded by ffmpeg, a project package)."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          capture_output=True, check=True).stdout


def block_means(pixels, stride, step, width, height):
    """Brightness means of LOADING_BLOCKS blocks over a width x height picture
    whose pixel (x, y) starts at y * stride + x * step (red, green, blue or
    blue, green, red: the sum is the same)."""
    columns, rows = LOADING_BLOCKS
    means = []
    for row in range(rows):
        for column in range(columns):
            total = count = 0
            for y in range(row * height // rows, (row + 1) * height // rows, 3):
                start = y * stride
                for x in range(column * width // columns, (column + 1) * width // columns, 3):
                    at = start + x * step
                    total += pixels[at] + pixels[at + 1] + pixels[at + 2]
                    count += 1
            means.append(total / (3 * max(count, 1)))
    return means


def open_x(display):
    """libX11 through ctypes and a connection to `display`; Failure when it
    cannot be opened."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x.XOpenDisplay(display.encode())
    if not connection:
        raise Failure("cannot open " + display)
    return x, connection


class Screen:
    """Reads rectangles of the X server's screen (XGetImage on the root window)."""

    class Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, display):
        self.x, self.display = open_x(display)
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(Screen.Image)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(Screen.Image)]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
        self.x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                 ctypes.c_int] + [ctypes.c_void_p] * 3
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.root = self.x.XDefaultRootWindow(self.display)

    def client_rect(self, window):
        """The client area (Wine's child of the top-level window) on the
        screen: left, top, width, height; None while it has none."""
        root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), \
            ctypes.c_uint()
        if not self.x.XQueryTree(self.display, ctypes.c_ulong(window), ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)) or count.value == 0:
            return None
        client = children[0]
        self.x.XFree(children)
        x, y, width, height, border, depth = (ctypes.c_int(), ctypes.c_int(), ctypes.c_uint(), ctypes.c_uint(),
                                              ctypes.c_uint(), ctypes.c_uint())
        left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XGetGeometry(self.display, ctypes.c_ulong(client), ctypes.byref(root), ctypes.byref(x),
                                   ctypes.byref(y), ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                                   ctypes.byref(depth)) or \
                not self.x.XTranslateCoordinates(self.display, ctypes.c_ulong(client), self.root, 0, 0,
                                                 ctypes.byref(left), ctypes.byref(top), ctypes.byref(child)):
            return None
        return left.value, top.value, width.value, height.value

    def block_means(self, left, top, width, height):
        image = self.x.XGetImage(self.display, self.root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image or image.contents.bits_per_pixel != 32:
            raise Failure("cannot read the screen at %d, %d, %d x %d" % (left, top, width, height))
        stride = image.contents.bytes_per_line
        pixels = ctypes.string_at(image.contents.data, stride * height)
        self.x.XDestroyImage(image)
        return block_means(pixels, stride, 4, width, height)

    def close(self):
        self.x.XCloseDisplay(self.display)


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
        self.x, self.display = open_x(display)
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]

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
        # Wine reads the command line's bytes (names outside ASCII) in the
        # locale's encoding.
        self.env["LC_ALL"] = "C.UTF-8"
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
        try:
            return subprocess.run(["xdotool"] + list(arguments), env=self.env, capture_output=True, text=True,
                                  timeout=30).stdout
        except subprocess.TimeoutExpired:
            raise Failure("xdotool %s did not end" % " ".join(arguments))

    def press(self, window, key):
        """A key as a user presses it: real key events (XTest) to the window,
        focused. Sent to the window alone (XSendEvent), a key that ends the
        program (Return on a box, Escape in the show) left Wine holding it
        down, and now and then the next run's error box closed at once by
        itself (4 runs in 22 here); with real key events, none in 19."""
        self.xdotool("windowfocus", "--sync", str(window), "key", key)

    def find_window(self, name, timeout=60, poll=0.2):
        end = time.time() + timeout
        while time.time() < end:
            ids = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name).split()
            if ids:
                return int(ids[0])
            time.sleep(poll)
        raise Failure('no window "%s" within %d s' % (name, timeout) + self.log_tail())

    def geometry(self, window):
        text = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True,
                              text=True).stdout
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", text).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def client_geometry(self, window):
        """The client area's X window (Wine's child of the top-level one):
        x, y within the top-level window, width, height."""
        text = subprocess.run(["xwininfo", "-id", str(window), "-tree"], env=self.env, capture_output=True,
                              text=True).stdout
        found = re.search(r"^\s+0x[0-9a-f]+ .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s", text, re.M)
        if not found:
            raise Failure("no client window in:\n" + text)
        width, height, x, y = (int(v) for v in found.groups())
        return x, y, width, height

    def output_so_far(self, log):
        log.flush()
        with open(log.name, errors="replace") as text:
            return text.read()

    def wait_for_line(self, process, log, line, timeout=60):
        end = time.time() + timeout
        while line not in lines_of(self.output_so_far(log)):
            if process.poll() is not None or time.time() > end:
                raise Failure('no line "%s"' % line + self.log_tail())
            time.sleep(0.05)

    def wait_for_geometry(self, window, wanted, timeout=10):
        end = time.time() + timeout
        while self.geometry(window) != wanted and time.time() < end:
            time.sleep(0.1)
        return self.geometry(window)

    def close_error_box(self, process, log):
        """Finds the error box by its caption and closes it with Return."""
        self.press(self.find_window("Error"), "Return")
        return self.finish(process, log)

    def expect(self, condition, text):
        print(("ok    " if condition else "FAIL  ") + text)
        if not condition:
            self.failures.append(text)

    # The checks.

    def check_window(self):
        reference = block_means(jpeg_rgb(os.path.join(self.data, "loading.jpg")), 640 * 3, 3, 640, 480)
        process, log = self.start(["--debug"])
        window = self.find_window(CAPTION, poll=0.02)
        self.expect_loading_picture(process, log, window, reference)
        self.expect(self.geometry(window) == (0, 0, 640, 480), "the window is 640 x 480 at 0, 0: %s" %
                    (self.geometry(window),))
        self.expect_program_icon(window)
        for name, key in FULLSCREEN_KEYS:
            self.expect_fullscreen_switch(window, name, key)
        self.press(window, "Escape")
        status, output = self.finish(process, log)
        self.expect(status == 0, "Escape ends the show with 0 (status %d)" % status)
        self.expect("No sound: no audio output device" in output, "without a sound device the show runs silent")

    @staticmethod
    def picture_rect(client):
        """The 4:3 picture's rectangle in the client area's rectangle (left,
        top, width, height), centred as the program letterboxes it."""
        left, top, width, height = client
        if width * 3 >= height * 4:
            picture_width, picture_height = min(width, (height * 8 + 3) // 6), height
        else:
            picture_width, picture_height = width, min(height, (width * 3 + 2) // 4)
        return left + (width - picture_width) // 2, top + (height - picture_height) // 2, picture_width, picture_height

    def expect_loading_picture(self, process, log, window, reference):
        """Watches the window from its appearance to the show's first frame:
        the loading picture (`reference`: its block means) must be seen while
        the show has not begun, and be gone once it runs."""
        limit = LOADING_MATCH * sum(reference) / len(reference)
        screen = Screen(self.env["DISPLAY"])

        def difference():
            client = screen.client_rect(window)
            if client is None:
                return float("inf")
            means = screen.block_means(*self.picture_rect(client))
            return sum(abs(a - b) for a, b in zip(means, reference)) / len(reference)

        try:
            closest, end = float("inf"), time.time() + 60
            # The log is read before the screen: a match is a picture shown
            # before the first frame was presented.
            while FIRST_FRAME not in lines_of(self.output_so_far(log)):
                if process.poll() is not None or time.time() > end:
                    raise Failure("no first frame of the show" + self.log_tail())
                closest = min(closest, difference())
            time.sleep(1)
            after = difference()
        finally:
            screen.close()
        self.expect(closest <= limit, "the loading picture is shown before the show (closest %.2f, limit %.2f)" %
                    (closest, limit))
        self.expect(after > limit, "the show replaces the loading picture (difference %.2f)" % after)

    def expect_fullscreen_switch(self, window, name, key):
        """The key makes a borderless window the size of the screen (the
        client area covers it all); again, the 640 x 480 framed window at 0, 0."""
        full = (0, 0) + SCREEN
        self.press(window, key)
        geometry = self.wait_for_geometry(window, full)
        client = self.client_geometry(window)
        self.expect(geometry == full and client == full, "%s: fullscreen, borderless: window %s, client %s" %
                    (name, geometry, client))
        self.press(window, key)
        geometry = self.wait_for_geometry(window, (0, 0, 640, 480))
        client = self.client_geometry(window)
        self.expect(geometry == (0, 0, 640, 480) and client[2] < 640 and client[3] < 480,
                    "%s again: the framed window at 0, 0: window %s, client %s" % (name, geometry, client))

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
        status, output = self.close_error_box(process, log)
        self.expect(status == 1, "a missing sync.vrb ends with 1 (status %d)" % status)
        self.expect("Cannot open file sync.vrb" in output, "its message is written: " + output.strip()[-200:])

    def check_startup(self):
        cases = [dict(case, overrides="") for case in read_hostile_table(os.path.join(self.root, HOSTILE_TABLE))]
        cases += [{"name": "without %s.dll" % dll, "overrides": dll + "=d", "status": 1, "message": message}
                  for dll, message in MISSING_LIBRARIES]
        for case in cases:
            env = dict(self.env, WINEDLLOVERRIDES=self.env["WINEDLLOVERRIDES"] + ";" + case["overrides"])
            process, log = self.start(["--debug"], cwd=self.data_with(case), env=env)
            if case["status"] == 1:
                status, output = self.close_error_box(process, log)
            else:
                self.wait_for_line(process, log, FIRST_FRAME)
                self.press(self.find_window(CAPTION), "Escape")
                status, output = self.finish(process, log)
            self.expect(status == case["status"] and case["message"] in lines_of(output),
                        "%s: status %d (%d wanted), message %s" % (case["name"], status, case["status"],
                        "written" if case["message"] in lines_of(output) else "missing:\n" + output[-1500:]))

    def check_debugger(self):
        env = dict(self.env, WINEDEBUG=DEBUGGER_TRACE)
        process, log = self.start(["--debug"], env=env)
        self.wait_for_line(process, log, FIRST_FRAME)
        time.sleep(1)
        self.press(self.find_window(CAPTION), "Escape")
        status, output = self.finish(process, log)
        debugger, sink = [], []
        for line in lines_of(output):
            message = DEBUGGER_LINE.match(line)
            if message:
                debugger.append(unescape(message.group(1)).decode("latin-1").rstrip("\n"))
            elif line and not line.startswith(HOST_SOUND_NOISE) and not DEBUGGER_OTHER_TRACE.match(line):
                sink.append(line)
        first_difference = next((i for i, (a, b) in enumerate(zip(debugger, sink)) if a != b),
                                min(len(debugger), len(sink)))
        self.expect(status == 0 and FIRST_FRAME in debugger and debugger == sink,
                    "the debugger gets the %d debug lines in order (status %d; it got %d, first difference at "
                    "line %d: %r against %r)" % (len(sink), status, len(debugger), first_difference,
                                                 debugger[first_difference:first_difference + 1],
                                                 sink[first_difference:first_difference + 1]))
        # The lines queued just before the process ends without exit reach
        # the debugger too: the program queues them faster than they are sent.
        wanted = ["line %d" % i for i in range(DEBUGGER_ENDING_LINES)]
        for ending in DEBUGGER_ENDINGS:
            result = subprocess.run(["wine", self.helper("moxa_debugger_ending"), ending, str(DEBUGGER_ENDING_LINES)],
                                    env=dict(env, WINEDLLOVERRIDES=env["WINEDLLOVERRIDES"] + ";winedbg.exe=d"),
                                    capture_output=True, timeout=120)
            got = [unescape(found.group(1)).decode("utf-8").rstrip("\n") for found in
                   (DEBUGGER_LINE.match(line) for line in lines_of(result.stderr.decode("latin-1"))) if found]
            self.expect(got == wanted, "%s: the debugger gets the %d lines queued before it (got %d, last %r)" %
                        (ending, len(wanted), len(got), got[-1:]))

    def data_with(self, case):
        """The data folder, or a copy with the case's file in place."""
        if "file" not in case:
            return self.data
        folder = os.path.join(self.work, "data-%d" % time.monotonic_ns())
        shutil.copytree(self.data, folder)
        with open(os.path.join(folder, case["file"]), "wb") as file:
            file.write(case["bytes"])
        return folder

    def check_video(self):
        # Wine's PATH holds only its own folders: no ffmpeg.exe on it.
        video = "Z:" + os.path.join(self.work, "show.mp4").replace("/", "\\")
        process, log = self.start(["--video", video])
        status, output = self.finish(process, log)
        self.expect(status == 2 and lines_of(output) == [VIDEO_ERROR, ""],
                    "--video without ffmpeg.exe: status %d, output %r" % (status, output))
        self.expect(not os.path.exists(os.path.join(self.work, "show.mp4")), "no video file is made")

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
        self.press(window, "Escape")
        status, output = self.finish(process, log)
        drifts = [abs(float(d)) for d in re.findall(r"^Music [\d.]+ s, clock [\d.]+ s, drift (-?[\d.]+) ms",
                                                    output, re.M)]
        self.expect(status == 0, "the show with sound ends with 0 (status %d)" % status)
        self.expect(len(drifts) >= 5 and max(drifts) <= 1000 / 60,
                    "the music follows the clock within a frame: %d readings, worst %.2f ms" %
                    (len(drifts), max(drifts) if drifts else -1))
        # Soundtracks in other formats (the Linux build's test sounds: the
        # soundtrack's first 12 s) play as the show's music, and are analysed.
        for kind in ["48000-stereo", "22050-mono"]:
            sound = os.path.join(self.root, "build", "test-sounds", kind + ".mp3")
            folder = os.path.join(self.work, "sound-" + kind)
            shutil.copytree(self.data, folder)
            shutil.copy(sound, os.path.join(folder, "klumpa-song.mp3"))
            process, log = self.start(["--debug"], cwd=folder, env=env)
            window = self.find_window(CAPTION)
            time.sleep(6)
            self.press(window, "Escape")
            status, output = self.finish(process, log)
            heard = [float(m) for m in re.findall(r"^Music ([\d.]+) s, clock", output, re.M)]
            self.expect(status == 0 and "No sound" not in output and heard and max(heard) > 1.0,
                        "a %s soundtrack plays (status %d, heard up to %.2f s)" %
                        (kind, status, max(heard) if heard else -1))
            # The Windows decoder must give the analysis what the Linux
            # build's decoder gives it: the same tempo, to a tenth of a BPM.
            linux = subprocess.run([self.linux, "--analyse", sound], capture_output=True, text=True)
            wanted = re.search(r"^tempo ([\d.]+) BPM", linux.stdout, re.M)
            process, log = self.start(["--analyse", "klumpa-song.mp3"], cwd=folder, env=env)
            status, output = self.finish(process, log)
            tempo = re.search(r"^tempo ([\d.]+) BPM", output, re.M)
            self.expect(status == 0 and tempo is not None and wanted is not None and
                        abs(float(tempo.group(1)) - float(wanted.group(1))) < 0.1,
                        "a %s soundtrack is analysed as on Linux: tempo %s BPM, Linux %s BPM (status %d)%s" %
                        (kind, tempo.group(1) if tempo else "-", wanted.group(1) if wanted else "-", status,
                         "" if status == 0 else ": " + output[-300:]))

    def helper(self, name):
        return os.path.join(self.root, HELPER_PROGRAMS, name + ".exe")

    def named_install(self, place, data=True):
        """The program unpacked as the zip holds it (the program, data/
        beside it) in a folder named outside ASCII, within `place` (a folder
        of the work folder); the folder."""
        folder = os.path.join(self.work, place, *NAMED_FOLDERS)
        os.makedirs(folder)
        shutil.copy(self.exe, folder)
        if data:
            shutil.copytree(self.data, os.path.join(folder, "data"))
        return folder

    def check_names(self):
        folder = self.named_install("names")
        shutil.copy(self.helper("moxa_ffmpeg_stand_in"), os.path.join(folder, "ffmpeg.exe"))
        exe = os.path.join(folder, "moxa-demo.exe")
        # Relative names, as typed in a command prompt there.
        sheet, video = "planche \u00e9 \u03c6 \u753b.png", "vid\u00e9o \u03c6 \u753b.mp4"
        process, log = self.start(["--capture", "out", "--from", "40", "--to", "40.1", "--contact-sheet", sheet,
                                   "--video", video], cwd=folder, exe=exe)
        status, output = self.finish(process, log, timeout=120)
        frames = sorted(os.listdir(os.path.join(folder, "out"))) if os.path.isdir(os.path.join(folder, "out")) else []
        self.expect(status == 0 and "frame-000000.png" in frames,
                    "a capture into a folder named in three scripts: status %d, frames %s\n%s" %
                    (status, frames[:3], output[-1000:]))
        self.expect(os.path.isfile(os.path.join(folder, sheet)), "the contact sheet is written under its name")
        arguments = []
        if os.path.exists(os.path.join(folder, "ffmpeg-arguments.txt")):
            with open(os.path.join(folder, "ffmpeg-arguments.txt"), encoding="utf-8") as file:
                arguments = file.read().split("\n")
        wanted = "file:Z:" + os.path.join(folder, video).replace("/", "\\")
        received = ""
        if os.path.isfile(os.path.join(folder, video)):
            with open(os.path.join(folder, video)) as file:
                received = file.read().strip()
        self.expect(wanted in arguments and received.endswith(" bytes") and received != "0 bytes",
                    "ffmpeg.exe gets the video's name as it is (%s) and the frames (%s)" %
                    ("given" if wanted in arguments else "got %r" % arguments[-3:], received or "no video file"))
        place = os.path.join(self.work, "names")
        strays = [name for name in os.listdir(place) if name != NAMED_FOLDERS[0]]
        self.expect(not strays and os.listdir(os.path.join(place, NAMED_FOLDERS[0])) == [NAMED_FOLDERS[1]],
                    "no second tree of garbled names beside the folder: %s" % strays)

        # The program alone, its data named on the command line.
        lone = os.path.join(self.work, "lone-names")
        os.makedirs(lone)
        process, log = self.start(["--data", os.path.join(folder, "data"), "--show-length"], cwd=lone,
                                  exe=shutil.copy(self.exe, lone))
        status, output = self.finish(process, log)
        self.expect(status == 0 and "frames" in output, "--data names a folder in three scripts: status %d, %s" %
                    (status, output.strip()[-300:]))

        song = os.path.join(folder, "musique \u00e9 \u03c6 \u753b.mp3")
        shutil.copy(os.path.join(self.data, "klumpa-song.mp3"), song)
        started = time.time()
        process, log = self.start(["--analyse", song], cwd=lone, exe=os.path.join(lone, "moxa-demo.exe"))
        status, output = self.finish(process, log, timeout=120)
        self.expect(status == 0 and "tempo 120.00 BPM" in lines_of(output),
                    "--analyse reads a file named in three scripts (%.1f s): status %d, %s" %
                    (time.time() - started, status, output.strip()[:60]))

    def check_box_names(self):
        """The box for a missing sync.vrb names the folders looked in as they are."""
        folder = self.named_install("box", data=False)
        data = os.path.join(folder, "donn\u00e9es \u03b4 \u6570")
        shutil.copytree(self.data, data)
        os.remove(os.path.join(data, "sync.vrb"))
        process, log = self.start([], cwd=data, exe=os.path.join(folder, "moxa-demo.exe"))
        reader = subprocess.run(["wine", self.helper("moxa_box_text"), "Error"], env=self.env, capture_output=True,
                                timeout=90)
        status, output = self.finish(process, log)
        text = reader.stdout.decode("utf-8", "replace")
        windows_data = "Z:" + data.replace("/", "\\")
        self.expect(reader.returncode == 0 and "Cannot open file sync.vrb" in text and windows_data in text,
                    "the box names the folder as it is (status %d): %r" % (status, text[-300:]))
        self.expect(status == 1, "a missing sync.vrb still ends with 1 (status %d)" % status)

    def check_program(self):
        subsystem, resources = pe_resources(self.exe)
        self.expect(subsystem == PE_GUI_SUBSYSTEM, "a GUI program (subsystem %d)" % subsystem)
        manifest = resources.get((RT_MANIFEST, 1), b"").decode("utf-8", "replace")
        missing = [part for part in MANIFEST_PARTS if part not in manifest]
        self.expect(not missing, "its manifest declares per-monitor DPI, UTF-8 and Windows 10/11: missing %s" % missing)
        group = resources.get((RT_GROUP_ICON, 1), b"")
        count = int.from_bytes(group[4:6], "little") if len(group) >= 6 else 0
        sizes, whole = [], True
        for at in range(6, 6 + 14 * count, 14):
            sizes.append(group[at] or 256)
            image = resources.get((RT_ICON, int.from_bytes(group[at + 12:at + 14], "little")), b"")
            whole = whole and image.startswith(b"\x89PNG") and len(image) == int.from_bytes(group[at + 8:at + 12],
                                                                                            "little")
        self.expect(sorted(sizes) == ICON_SIZES and whole, "its icon holds %s px images, whole: %s" % (sizes, whole))
        version = self.program_version()
        info = resources.get((RT_VERSION, 1), b"")
        strings = [(key, info.find(key.encode("utf-16-le"))) for key in ("FileVersion", "ProductVersion")]
        fixed = info.find(b"\xbd\x04\xef\xfe")  # VS_FIXEDFILEINFO's signature
        numbers = [int(n) for n in re.match(r"(\d+)\.(\d+)\.(\d+)", version).groups()]
        fixed_numbers = ([int.from_bytes(info[fixed + 10:fixed + 12], "little"),
                          int.from_bytes(info[fixed + 8:fixed + 10], "little"),
                          int.from_bytes(info[fixed + 14:fixed + 16], "little")] if fixed >= 0 else [])
        named = all(at >= 0 and (version.encode("utf-16-le") in info[at:at + 200]) for _, at in strings)
        self.expect(named and fixed_numbers == numbers,
                    "its version information says %s (strings: %s, numbers %s)" % (version, named, fixed_numbers))

    def expect_program_icon(self, window):
        """Wine hands the window class's icon to the X server (_NET_WM_ICON):
        the program's own, not the generic one. Compared by each pixel's sum
        of channels: Wine 8 hands a PNG icon over with red and blue swapped."""
        icons = self.window_icons(window)
        ours = read_png(os.path.join(self.root, "build", "packaging", "icons", "32x32", "moxa-demo.png"))
        difference = None
        if 32 in icons:
            width, height, channels, rows = ours
            argb = icons[32]
            total = 0
            for y in range(32):
                for x in range(32):
                    pixel = argb[y * 32 + x]
                    total += abs(sum((pixel >> shift) & 255 for shift in (16, 8, 0)) -
                                 sum(rows[y][x * channels:x * channels + 3]))
            difference = total / (32 * 32 * 3)
        self.expect(difference is not None and difference < 8,
                    "the window shows the program's icon: sizes %s, mean difference %s" % (sorted(icons), difference))

    def window_icons(self, window):
        """The window's _NET_WM_ICON images, {side: [ARGB pixels]} (square
        ones); none when it has no icon within 10 s."""
        end, text = time.time() + 10, ""
        while time.time() < end and "=" not in text:
            # As numbers (-f ... 32c), not xprop's drawing of the icon.
            text = subprocess.run(["xprop", "-id", str(window), "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                                  env=self.env, capture_output=True, text=True).stdout
            time.sleep(0.2)
        values = [int(v) for v in re.findall(r"\d+", text.partition("=")[2])]
        icons, at = {}, 0
        while at + 2 <= len(values):
            width, height = values[at], values[at + 1]
            if width == height:
                icons[width] = values[at + 2:at + 2 + width * height]
            at += 2 + width * height
        return icons

    def program_version(self):
        with open(os.path.join(self.root, "build-windows", "cmake", "version.txt")) as file:
            return file.read().strip()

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


def run_checks(checker_class, default_names):
    """Runs the checks named on the command line (after the root), or
    `default_names`, on one checker; 0 when every one passed."""
    root = sys.argv[1]
    names = sys.argv[2:] or default_names
    checker = checker_class(root)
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


def main():
    return run_checks(Checker, ["window", "close", "capture", "missing", "startup", "video", "debugger", "sound",
                                "names", "box_names", "program"])


if __name__ == "__main__":
    sys.exit(main())
