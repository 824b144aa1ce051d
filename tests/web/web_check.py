#!/usr/bin/env python3
"""The browser build's check (scripts/test-web runs it).

Serves build-web/ on 127.0.0.1 and opens the page in Debian's headless
Chromium (software WebGL), with `post=PATH` so the page sends what it sees
back to this server: the loading picture, frames, console errors and
warnings, its frame counts. Checks, each in a fresh browser:

  early    the server holds the data package back until the page has shown
           its loading picture: the picture comes, then the show.
  capture  ?capture&from=S&to=T: the loading picture is shown first, then
           every show frame from S to T arrives, and frames at several times
           match the desktop capture's frames (build/moxa-demo --capture on a
           private X server) within a small tolerance; no console error.
  show     the show as a viewer gets it (with the sound allowed): frames per
           second by the page's own clock and the time in the program's step,
           times from page load to the loading picture, to the data package
           and to the first show frame, the bytes the page fetched; no
           console error.
  missing  the data package without sync.vrb: the page shows
           "Error: Cannot open file sync.vrb" and the show ends.
  escape   Escape pressed on the page ends the show.
  nowebgl  a browser with WebGL switched off: the page says so.

Usage: web_check.py ROOT [CHECK...]   (default: all six; "fast" = all but
show). Exit status 0 when every check passes.
"""
import http.server
import json
import os
import shutil
import signal
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

WIDTH, HEIGHT = 640, 480
# The fixed-step page draws a half second from CAPTURE_FROM; frames at the
# compared times (show seconds at 60 frames per second) are checked against
# the desktop capture: a wipe, the stepping dot over the flower, the knot,
# the knot with the logo, and both under the veil.
CAPTURE_FROM, CAPTURE_TO = 9.0, 9.5
COMPARE_SECONDS = [2.0, 9.0, 9.45, 12.0, 25.0, 40.0, 60.0]
COMPARE_FRAMES = 3  # frames from each compared time on
# Same content, different renderers (llvmpipe and SwiftShader): the mean
# difference per channel stays small, and only a few pixels differ much
# (edges, a texel's filtering).
MEAN_LIMIT = 2.0
FAR_LIMIT = 0.005  # fraction of pixels with a channel differing by more than 48
TILE = 32
TILE_LIMIT = 8.0  # mean difference per channel in the worst 32 x 32 tile


class Reports:
    """What the pages sent, by run name, and the bytes served, by path."""

    def __init__(self):
        self.lock = threading.Condition()
        self.runs = {}
        self.served = {}

    def run(self, name):
        return self.runs.setdefault(name, {"frames": {}, "loading": None, "console": [], "messages": [],
                                           "stats": None, "ended": None, "order": []})

    def add(self, name, kind, query, body):
        with self.lock:
            run = self.run(name)
            run["order"].append(kind)
            if kind == "frame":
                run["frames"][int(query["n"][0])] = body
            elif kind == "loading":
                run["loading"] = body
            elif kind == "console":
                run["console"].append(body.decode("utf-8", "replace"))
            elif kind == "message":
                run["messages"].append(body.decode("utf-8", "replace"))
            elif kind in ("stats", "ended"):
                run[kind] = json.loads(body.decode("utf-8") or "null")
            self.lock.notify_all()

    def wait(self, name, test, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while not test(self.run(name)):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.lock.wait(left)
            return True


# Variants of the page, served under /NAME/: each runs a piece of script
# before the program starts.
VARIANTS = {
    # The data package's files without sync.vrb.
    "missing": "Module.onDataLoaded = function () { FS.unlink('/sync.vrb'); };",
    # The page as it is; the server holds its data package back (LATE_RUN).
    "late": "",
    # Escape pressed on the page once 30 show frames are drawn.
    "escape": "var moxaFrame = Module.onFrame;"
              "Module.onFrame = function (n) { moxaFrame(n); if (stats.frames === 30) "
              "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); };",
}


# The run whose data package is held back until its loading picture is reported.
LATE_RUN, LATE_HOLD_SECONDS = "early", 30
PAGE_FILES = ("moxa-demo.js", "moxa-demo.wasm", "moxa-demo.pack")


def make_handler(root, reports, variants_dir):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def log_message(self, *args):
            pass

        def do_GET(self):
            name = self.path.strip("/").split("/")[0]
            if name in VARIANTS:
                self.directory = os.path.join(variants_dir, name)
                self.path = self.path[len(name) + 1:]
            if name == "late" and self.path.endswith("/moxa-demo.pack"):
                held = reports.wait(LATE_RUN, lambda r: r["loading"] is not None, LATE_HOLD_SECONDS)
                reports.add(LATE_RUN, "data-held" if held else "data-not-held", {}, b"")
            super().do_GET()

        def copyfile(self, source, outputfile):
            sent = 0
            while True:
                chunk = source.read(64 * 1024)
                if not chunk:
                    break
                outputfile.write(chunk)
                sent += len(chunk)
            with reports.lock:
                reports.served[urllib.parse.urlparse(self.path).path] = sent

        def do_POST(self):
            url = urllib.parse.urlparse(self.path)
            parts = url.path.strip("/").split("/")
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if len(parts) == 3 and parts[0] == "report":
                reports.add(parts[1], parts[2], urllib.parse.parse_qs(url.query), body)
            self.send_response(204)
            self.end_headers()

    return Handler


def make_variant_pages(root, variants_dir):
    with open(os.path.join(root, "index.html"), encoding="utf-8") as page:
        html = page.read()
    marker = "  stats.pageStartMs = 0;"
    if marker not in html:
        raise RuntimeError("index.html changed: cannot make the page's variants")
    for name, script in VARIANTS.items():
        directory = os.path.join(variants_dir, name)
        os.makedirs(directory)
        for file_name in PAGE_FILES:
            os.symlink(os.path.join(root, file_name), os.path.join(directory, file_name))
        with open(os.path.join(directory, "index.html"), "w", encoding="utf-8") as page:
            page.write(html.replace(marker, script + "\n" + marker))


class Browser:
    """Headless Chromium on one page, in a process group of its own."""

    def __init__(self, url, extra=()):
        self.profile = tempfile.mkdtemp(prefix="moxa-chromium-")
        command = ["chromium", "--headless=new", "--no-sandbox", "--no-first-run", "--disable-extensions",
                   "--user-data-dir=" + self.profile, "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                   "--autoplay-policy=no-user-gesture-required", "--window-size=800,700",
                   "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                   "--disable-dev-shm-usage",
                   *extra, url]
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, stdout=self.log, stderr=self.log, start_new_session=True)

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")


def read_png(path):
    """8-bit RGB or RGBA PNG, not interlaced -> (width, height, channels, rows of bytes)."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    width, height, depth, color, _, _, interlace = header
    if depth != 8 or color not in (2, 6) or interlace != 0:
        raise ValueError(path + ": unexpected PNG format")
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def compare(desktop_png, page_rgba):
    """(mean difference per channel, fraction of pixels far apart, worst tile's
    mean difference) of two frames' RGB; tiles are 32 x 32 pixels, so a small
    part drawn wrong (the knot untextured) shows even when the mean is low."""
    width, height, channels, rows = read_png(desktop_png)
    if (width, height) != (WIDTH, HEIGHT) or len(page_rgba) != WIDTH * HEIGHT * 4:
        raise ValueError("frame sizes differ")
    total, far = 0, 0
    tiles = [0] * ((WIDTH // TILE) * (HEIGHT // TILE))
    for y in range(HEIGHT):
        desktop = rows[y]
        page_row = (HEIGHT - 1 - y) * WIDTH * 4  # WebGL reads the bottom row first
        tile_row = (y // TILE) * (WIDTH // TILE)
        for x in range(WIDTH):
            d = x * channels
            p = page_row + x * 4
            dr = abs(desktop[d] - page_rgba[p])
            dg = abs(desktop[d + 1] - page_rgba[p + 1])
            db = abs(desktop[d + 2] - page_rgba[p + 2])
            total += dr + dg + db
            tiles[tile_row + x // TILE] += dr + dg + db
            if max(dr, dg, db) > 48:
                far += 1
    return total / (WIDTH * HEIGHT * 3), far / (WIDTH * HEIGHT), max(tiles) / (TILE * TILE * 3)


def desktop_frames(root, directory, start, end):
    """The desktop capture of show seconds [start, end), on a private X server."""
    build = os.path.join(root, "build")
    command = [os.path.join(build, "moxa_with_xserver"), os.path.join(build, "moxa-demo"),
               "--capture", directory, "--from", "%g" % start, "--to", "%g" % end]
    subprocess.run(command, cwd=os.path.join(build, "data"), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, env=dict(os.environ, SDL_AUDIODRIVER="dummy"), timeout=300)


class Checker:
    def __init__(self, root, base, reports, work):
        self.root, self.base, self.reports, self.work = root, base, reports, work
        self.failures = []
        self.measures = {}

    def expect(self, condition, text):
        print(("  ok    " if condition else "  FAIL  ") + text, flush=True)
        if not condition:
            self.failures.append(text)
        return condition

    def console_errors(self, run):
        return [line for line in run["console"] if line.startswith("error")]

    def open(self, name, query, wait, timeout, extra=(), page=""):
        url = "%s/%s?%spost=/report/%s" % (self.base, page, query, name)
        print("%s: %s" % (name, url), flush=True)
        browser = Browser(url, extra)
        try:
            finished = self.reports.wait(name, wait, timeout)
        finally:
            browser.close()
        if not finished:
            print("  (the page did not finish; its console: %s)" % self.reports.run(name)["console"][-10:])
        return self.reports.run(name), finished

    def capture_page(self, name, start, end):
        first = round(start * 60)
        count = round(end * 60) - first
        run, finished = self.open(name, "checkgl&capture&from=%g&to=%g&" % (start, end),
                                  lambda r: r["ended"] is not None and len(r["frames"]) >= count, 120)
        self.expect(finished, "the fixed-step page drew its %d frames from %g s and ended" % (count, start))
        self.expect(sorted(run["frames"]) == list(range(first, first + count)),
                    "frames %d to %d arrived, each once" % (first, first + count - 1))
        self.expect(not self.console_errors(run), "no console error: %s" % self.console_errors(run)[:3])
        return run

    def compare_frames(self, run, seconds, start, end):
        directory = os.path.join(self.work, "desktop-%g" % start)
        if not os.path.isdir(directory):
            desktop_frames(self.root, directory, start, end)
        frame = round(seconds * 60)
        page = run["frames"].get(frame)
        png = os.path.join(directory, "frame-%06d.png" % (frame - round(start * 60)))
        if not self.expect(page is not None and os.path.exists(png), "frame %d is there on both sides" % frame):
            return
        mean, far, tile = compare(png, page)
        self.measures["frame %d difference" % frame] = "mean %.2f, far %.4f, worst tile %.1f" % (mean, far, tile)
        self.expect(mean <= MEAN_LIMIT and far <= FAR_LIMIT and tile <= TILE_LIMIT,
                    "frame %d (%g s) matches the desktop capture: mean difference %.2f, %.2f %% far apart, "
                    "worst tile %.1f" % (frame, seconds, mean, far * 100, tile))

    def capture(self):
        started = time.monotonic()
        run = self.capture_page("capture", CAPTURE_FROM, CAPTURE_TO)
        self.measures["capture page seconds"] = round(time.monotonic() - started, 1)
        shown = [kind for kind in run["order"] if kind in ("loading", "frame")]
        self.expect(shown[:1] == ["loading"], "the loading picture came before the first frame")
        loading = run["loading"]
        if self.expect(loading is not None, "the loading picture was read back"):
            lit = sum(1 for i in range(0, len(loading), 4) if loading[i] > 128 and loading[i + 1] > 100)
            self.expect(lit > 2000, "the loading picture shows its yellow letters (%d bright pixels)" % lit)
        for seconds in COMPARE_SECONDS:
            if CAPTURE_FROM <= seconds < CAPTURE_TO:
                self.compare_frames(run, seconds, CAPTURE_FROM, CAPTURE_TO)
                continue
            end = seconds + COMPARE_FRAMES / 60.0
            other = self.capture_page("capture-%g" % seconds, seconds, end)
            self.compare_frames(other, seconds, seconds, end)

    def early(self):
        run, finished = self.open(LATE_RUN, "capture&from=9&to=9.05&", lambda r: r["ended"] is not None, 90,
                                  page="late/")
        self.expect("data-held" in run["order"],
                    "the loading picture came while the data package was held back (%s)" %
                    [kind for kind in run["order"] if kind.startswith("data") or kind == "loading"][:3])
        self.expect(finished and run["ended"].get("ended") == 0 and len(run["frames"]) == 3,
                    "then the show drew its frames and ended (%d frames)" % len(run["frames"]))
        self.expect(not self.console_errors(run), "no console error: %s" % self.console_errors(run)[:3])

    def show(self):
        seconds = 12
        run, _ = self.open("show", "", lambda r: r["stats"] is not None and r["stats"]["frames"] > 0 and
                           r["stats"]["lastFrameMs"] - r["stats"]["firstFrameMs"] >= seconds * 1000, 60)
        stats = run["stats"] or {}
        frames = stats.get("frames", 0)
        span = (stats.get("lastFrameMs", 0) - stats.get("firstFrameMs", 0)) / 1000.0
        fps = (frames - 1) / span if span > 0 else 0.0
        self.measures["show frames per second"] = round(fps, 1)
        self.measures["page load to loading picture ms"] = round(stats.get("loadingShownMs", 0))
        self.measures["page load to data package unpacked ms"] = round(stats.get("dataArrivedMs", 0))
        self.measures["page load to first show frame ms"] = round(stats.get("firstFrameMs", 0))
        self.measures["mean program step ms"] = round(stats.get("stepMs", 0) / max(frames, 1), 2)
        self.measures["longest program step ms"] = round(stats.get("longestStepMs", 0), 1)
        self.measures["frames after a missed refresh"] = stats.get("longFrames", 0)
        with self.reports.lock:
            served = {path: self.reports.served.get(path, 0) for path in ("/",) + tuple("/" + f for f in PAGE_FILES)}
        self.measures["page bytes on the wire"] = served
        self.measures["page bytes on the wire, total"] = sum(served.values())
        self.expect(frames > 0, "the show ran (%d frames in %.1f s, %.1f frames per second)" % (frames, span, fps))
        self.expect(not self.console_errors(run), "no console error: %s" % self.console_errors(run)[:3])
        music = stats.get("musicSeconds")
        self.measures["music seconds at the last report"] = music
        self.expect(stats.get("musicPlaying") and music is not None and music >= seconds - 2,
                    "the soundtrack plays (at %s s when the page reported, %.1f s of show drawn)" % (music, span))

    def missing(self):
        run, finished = self.open("missing", "mute&", lambda r: r["ended"] is not None, 60, page="missing/")
        self.expect(finished, "the page without sync.vrb ended")
        self.expect("Error: Cannot open file sync.vrb" in run["messages"],
                    "the page shows \"Error: Cannot open file sync.vrb\" (%s)" % run["messages"][:2])

    def escape(self):
        run, finished = self.open("escape", "mute&", lambda r: r["ended"] is not None, 60, page="escape/")
        stats = run["ended"] or {}
        self.expect(finished and stats.get("ended") == 0 and stats.get("frames", 0) <= 32,
                    "Escape ends the show (status %s after %s frames)" % (stats.get("ended"), stats.get("frames")))

    def nowebgl(self):
        run, finished = self.open("nowebgl", "", lambda r: r["ended"] is not None, 60,
                                  extra=("--disable-webgl", "--disable-3d-apis"))
        self.expect(finished and any("WebGL" in line for line in run["messages"]),
                    "without WebGL the page says so (%s)" % run["messages"][:1])


def main():
    root = os.path.abspath(sys.argv[1])
    checks = sys.argv[2:] or ["early", "capture", "show", "missing", "escape", "nowebgl"]
    if checks == ["fast"]:
        checks = ["early", "capture", "missing", "escape", "nowebgl"]
    page_root = os.path.join(root, "build-web")
    reports = Reports()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="moxa-web-check-") as work:
        variants_dir = os.path.join(work, "variants")
        make_variant_pages(page_root, variants_dir)
        server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), make_handler(page_root, reports, variants_dir))
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        checker = Checker(root, "http://127.0.0.1:%d" % server.server_address[1], reports, work)
        try:
            for check in checks:
                getattr(checker, check)()
        finally:
            server.shutdown()
    checker.measures["whole check seconds"] = round(time.monotonic() - started, 1)
    print("measurements: " + json.dumps(checker.measures))
    if checker.failures:
        print("web check: %d failure(s)" % len(checker.failures))
        return 1
    print("web check: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
