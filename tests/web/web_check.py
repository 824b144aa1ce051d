#!/usr/bin/env python3
"""The browser build's check (scripts/test-web runs it).

Serves build-web/ on 127.0.0.1 and opens the page in Debian's headless
Chromium (software WebGL), with `post=PATH` so the page sends what it sees
back to this server: the loading picture, frames, console errors and
warnings, its frame counts. Checks, each in a fresh browser:

  early    the server holds the data package back until the page has shown
           its loading picture: the picture comes, then the show.
  capture  ?capture&from=S&to=T: the loading picture is shown first (the
           page's own equals the program's), then every show frame from S to
           T arrives, and frames at several times match the desktop
           capture's frames (build/moxa-demo --capture on a private X server)
           within a small tolerance; no console error.
  show     the bare WebGL page (bare.html), then the show as a viewer gets it
           (with the sound allowed), in the same browser: frames per second
           of both by the pages' own clocks, the time in the program's step,
           the timeline of start-up (files fetched, program compiled and
           started, loading picture, data unpacked, parts built, first
           frame), the bytes each file took on the wire; no console error.
  phone    390 x 844 with touch (Chromium's device emulation, driven over
           the DevTools protocol): the canvas fills the width at 4:3, nothing
           scrolls, a tap starts the show with its sound, the Fullscreen
           button fills the screen.
  missing  the data package without sync.vrb: the page shows
           "Error: Cannot open file sync.vrb" and the show ends.
  escape   Escape pressed on the page ends the show.
  nowebgl  a browser with WebGL switched off: the page says so.

Timing is reported, not checked: the machine running the check is shared.

Usage: web_check.py ROOT [CHECK...]   (default: all seven; "fast" = all but
show). Exit status 0 when every check passes.
"""
import fcntl
import http.server
import json
import os
import select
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
        return self.runs.setdefault(name, {"frames": {}, "loading": None, "pagepicture": None, "console": [],
                                           "messages": [], "stats": None, "ended": None, "order": []})

    def add(self, name, kind, query, body):
        with self.lock:
            run = self.run(name)
            run["order"].append(kind)
            if kind == "frame":
                run["frames"][int(query["n"][0])] = body
            elif kind in ("loading", "pagepicture"):
                run[kind] = body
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
PAGE_FILES = ("loading.jpg", "moxa-demo.js.gzip", "moxa-demo.wasm.gzip", "moxa-demo.pack")
# The yardstick for the show's frame rate, served as /bare/.
BARE_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bare.html")


def make_handler(root, reports, variants_dir):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def log_message(self, *args):
            pass

        def do_GET(self):
            name = self.path.strip("/").split("/")[0]
            if name == "bare":
                self.directory = os.path.dirname(BARE_PAGE)
                self.path = "/" + os.path.basename(BARE_PAGE)
            elif name in VARIANTS:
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
    """Headless Chromium on one page, in a process group of its own. With
    `devtools` the browser is driven over the DevTools protocol on a pipe
    (send), and opens the page only when told to (navigate)."""

    def __init__(self, url, extra=(), devtools=False):
        self.profile = tempfile.mkdtemp(prefix="moxa-chromium-")
        command = ["chromium", "--headless=new", "--no-sandbox", "--no-first-run", "--disable-extensions",
                   "--user-data-dir=" + self.profile, "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                   "--autoplay-policy=no-user-gesture-required", "--window-size=800,700",
                   "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                   "--disable-dev-shm-usage", "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--disable-quic",
                   *extra]
        self.log = tempfile.TemporaryFile()
        self.devtools = None
        if devtools:
            self.devtools = DevTools(command + ["--remote-debugging-pipe", "about:blank"], self.log)
            self.process = self.devtools.process
        else:
            self.process = subprocess.Popen(command + [url], stdout=self.log, stderr=self.log,
                                            start_new_session=True)

    def close(self):
        if self.devtools is not None:
            self.devtools.close()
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


class DevTools:
    """Chromium started with --remote-debugging-pipe: the protocol's JSON
    messages, each ended by a NUL byte, go in on the child's fd 3 and come
    out on its fd 4. `send` talks to the first page (attached on start)."""

    def __init__(self, command, log):
        to_child, self.to_browser = os.pipe()
        self.from_browser, from_child = os.pipe()

        def pipes_at_3_and_4():
            # By way of free numbers above both, as either may be 3 or 4; dup2
            # leaves the copies inheritable, and only they (close_fds=False:
            # Python's own descriptors are not inherited).
            reading, writing = fcntl.fcntl(to_child, fcntl.F_DUPFD, 10), fcntl.fcntl(from_child, fcntl.F_DUPFD, 10)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(command, stdout=log, stderr=log, start_new_session=True, close_fds=False,
                                        preexec_fn=pipes_at_3_and_4)
        os.close(to_child)
        os.close(from_child)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        targets = self.send("Target.getTargets")["targetInfos"]
        page = next(target for target in targets if target["type"] == "page")
        self.session = self.send("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]

    def send(self, method, timeout=30, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session is not None:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode("utf-8") + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                answer = json.loads(raw.decode("utf-8"))
                if answer.get("id") == self.next_id:
                    if "error" in answer:
                        raise RuntimeError("%s: %s" % (method, answer["error"]))
                    return answer.get("result", {})
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise RuntimeError("the browser did not answer " + method)
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def tap(self, x, y):
        point = [{"x": x, "y": y}]
        self.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
        self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def swipe(self, x0, y0, x1, y1, steps=8):
        self.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x0, "y": y0}])
        for step in range(1, steps + 1):
            point = {"x": x0 + (x1 - x0) * step / steps, "y": y0 + (y1 - y0) * step / steps}
            self.send("Input.dispatchTouchEvent", type="touchMove", touchPoints=[point])
        self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def close(self):
        os.close(self.to_browser)
        os.close(self.from_browser)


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
    if (width, height) != (WIDTH, HEIGHT):
        raise ValueError("frame sizes differ")
    return compare_rows(rows, channels, page_rgba)


def compare_pages(first_rgba, second_rgba):
    """compare() of two frames as WebGL reads them (RGBA, bottom row first)."""
    rows = [first_rgba[(HEIGHT - 1 - y) * WIDTH * 4:(HEIGHT - y) * WIDTH * 4] for y in range(HEIGHT)]
    return compare_rows(rows, 4, second_rgba)


def compare_rows(rows, channels, page_rgba):
    """compare() of rows from the top (`channels` bytes a pixel) and a page's frame."""
    if len(rows) != HEIGHT or len(page_rgba) != WIDTH * HEIGHT * 4:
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


# The page's start-up steps (stats.times), in the order they happen.
TIMELINE = [
    ("pageScript", "the page's script run"),
    ("webglProbed", "the page has asked whether there is WebGL"),
    ("soundAsked", "the page has asked whether sound may start"),
    ("pagePicture", "the page's loading picture on the screen"),
    ("scriptStarted", "moxa-demo.js run"),
    ("wasmInstantiated", "moxa-demo.wasm compiled and instantiated"),
    ("runtimeReady", "the program's runtime ready"),
    ("mainStarted", "the program started"),
    ("programPicture", "the program's loading picture drawn"),
    ("dataUnpacked", "moxa-demo.pack unpacked"),
    ("dataReady", "the data files in place, their JPEG pictures decoded"),
    ("showLoaded", "the show's parts built"),
    ("firstFrame", "the first show frame"),
]


def print_timeline(stats):
    """The page's start-up as a timeline: each file's fetch and each step, in ms from page load."""
    events = []
    for name, fetched in sorted(stats.get("files", {}).items()):
        events.append((fetched["start"], "%s asked for" % name))
        events.append((fetched["end"], "%s fetched (%d bytes on the wire, first byte at %.0f ms)" %
                       (name, fetched["bytes"], fetched["firstByte"])))
    times = stats.get("times", {})
    events += [(times[key], text) for key, text in TIMELINE if key in times]
    print("  timeline (ms from page load):")
    for at, text in sorted(events):
        print("    %7.0f  %s" % (at, text))


# The pack check's pictures: bytes per pixel, width, height, TGA id field,
# the one filter for all rows (None: chosen per row).
PACK_PICTURES = [(1, 5, 3, b"", None), (3, 7, 4, b"id", None), (4, 2, 5, b"", None)] + \
                [(3, 6, 3, b"", only) for only in range(5)]
# Runs the page's unfilter on each case: true when it gives the expected
# bytes (or, expected null, refuses).
PACK_SCRIPT = """
var library;
global.LibraryManager = {library: {}};
global.mergeInto = function (into, added) { library = added; };
require(%s);
var cases = %s;
console.log(JSON.stringify(cases.map(function (c) {
  var e = c.entry;
  var out = library.$MoxaPage.unfilterRows(Uint8Array.from(c.stored), e[3], e[4], e[5], e[6]);
  if (c.expected === null) return out === null;
  return out !== null && out.length === c.expected.length && out.every(function (v, i) { return v === c.expected[i]; });
})));
"""

# The phone check's window (CSS pixels) and what it asks the page.
PHONE, PHONE_PIXEL_RATIO = (390, 844), 3
PHONE_LAYOUT = """(function () {
  var box = function (id) { var r = document.getElementById(id).getBoundingClientRect();
                            return {left: r.left, top: r.top, width: r.width, height: r.height}; };
  var centre = function (id) { var r = document.getElementById(id).getBoundingClientRect();
                               return r.width > 0 ? [r.left + r.width / 2, r.top + r.height / 2] : null; };
  var page = document.scrollingElement;
  var canvas = document.getElementById('canvas');
  return {width: innerWidth, frame: box('frame'), canvas: [canvas.width, canvas.height],
          page: [page.scrollWidth, page.scrollHeight, innerWidth, innerHeight],
          scrolls: page.scrollWidth > innerWidth || page.scrollHeight > innerHeight,
          overlay: document.getElementById('overlay').hidden ? null : centre('overlay'),
          fullscreen: document.fullscreenElement ? document.fullscreenElement.id : centre('fullscreen')};
})()"""
PHONE_STARTED = "(function () { var p = document.getElementById('picture'); return !!p && p.hidden; })()"
PHONE_PLAYING = ("(function () { var m = window.Module && Module.soundtrack; return !!m && !m.paused && "
                 "m.currentTime > 0.5 && document.getElementById('overlay').hidden; })()")


def until(tools, expression, timeout):
    """The value of `expression` in the page once it is truthy; None after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = tools.evaluate(expression)
        if value:
            return value
        time.sleep(0.2)
    return None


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
            # The page shows the same picture before the program runs.
            page = run["pagepicture"]
            if self.expect(page is not None, "the page's own loading picture was read back"):
                mean, far, tile = compare_pages(loading, page)
                self.expect(mean <= 0.5 and far == 0 and tile <= 2,
                            "the page's loading picture is the program's: mean difference %.2f, %.2f %% far apart, "
                            "worst tile %.1f" % (mean, far * 100, tile))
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

    def frame_rate(self, name, page, seconds):
        """Runs `page` until it has drawn `seconds` of frames: (its stats, frames per second)."""
        run, _ = self.open(name, "", lambda r: r["stats"] is not None and r["stats"]["frames"] > 0 and
                           r["stats"]["lastFrameMs"] - r["stats"]["firstFrameMs"] >= seconds * 1000, 60, page=page)
        stats = run["stats"] or {}
        span = (stats.get("lastFrameMs", 0) - stats.get("firstFrameMs", 0)) / 1000.0
        return run, stats, span, (stats.get("frames", 0) - 1) / span if span > 0 else 0.0

    def show(self):
        # The bare WebGL page first, in the same browser as the show: what
        # the browser itself reaches here and now.
        _, bare, _, bare_fps = self.frame_rate("bare", "bare/", 4)
        seconds = 12
        run, stats, span, fps = self.frame_rate("show", "", seconds)
        frames = stats.get("frames", 0)
        self.measures["show frames per second"] = round(fps, 1)
        self.measures["bare WebGL page frames per second"] = round(bare_fps, 1)
        self.measures["show / bare page frame rate"] = round(fps / bare_fps, 3) if bare_fps > 0 else None
        self.measures["frames after a missed refresh (show, bare page)"] = [stats.get("longFrames", 0),
                                                                            bare.get("longFrames", 0)]
        self.measures["page load to loading picture ms"] = round(stats.get("times", {}).get("pagePicture", 0))
        # What the browser itself needs before it shows a WebGL frame.
        self.measures["bare WebGL page: page load to first frame ms"] = round(bare.get("firstFrameMs", 0))
        self.measures["page load to the program's loading picture ms"] = round(stats.get("loadingShownMs", 0))
        self.measures["page load to data package unpacked ms"] = round(stats.get("dataArrivedMs", 0))
        self.measures["page load to first show frame ms"] = round(stats.get("firstFrameMs", 0))
        self.measures["mean program step ms"] = round(stats.get("stepMs", 0) / max(frames, 1), 2)
        self.measures["longest program step ms"] = round(stats.get("longestStepMs", 0), 1)
        with self.reports.lock:
            served = {path: self.reports.served.get(path, 0) for path in ("/",) + tuple("/" + f for f in PAGE_FILES)}
        self.measures["page bytes on the wire"] = served
        self.measures["page bytes on the wire, total"] = sum(served.values())
        print_timeline(stats)
        self.expect(frames > 0, "the show ran (%d frames in %.1f s, %.1f frames per second; the bare WebGL page "
                    "%.1f)" % (frames, span, fps, bare_fps))
        self.expect(not self.console_errors(run), "no console error: %s" % self.console_errors(run)[:3])
        music = stats.get("musicSeconds")
        self.measures["music seconds at the last report"] = music
        self.expect(stats.get("musicPlaying") and music is not None and music >= seconds - 2,
                    "the soundtrack plays (at %s s when the page reported, %.1f s of show drawn)" % (music, span))

    def phone(self):
        """A phone-sized window with touch: the canvas fits its width at 4:3,
        nothing scrolls, a tap starts the show and its sound, and the
        Fullscreen button works."""
        name = "phone"
        url = "%s/?post=/report/%s" % (self.base, name)
        print("%s: %s at %d x %d with touch" % (name, url, PHONE[0], PHONE[1]), flush=True)
        browser = Browser(url, extra=("--autoplay-policy=document-user-activation-required",), devtools=True)
        try:
            tools = browser.devtools
            tools.send("Emulation.setDeviceMetricsOverride", width=PHONE[0], height=PHONE[1],
                       deviceScaleFactor=PHONE_PIXEL_RATIO,
                       mobile=True)
            tools.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
            tools.send("Page.navigate", url=url)
            self.expect(until(tools, PHONE_STARTED, 60), "the program drew its loading picture on the phone")
            before = tools.evaluate(PHONE_LAYOUT)
            print("  layout: %s" % before)
            frame = before["frame"]
            self.expect(before["width"] == PHONE[0] and abs(frame["width"] - PHONE[0]) <= 1 and
                        abs(frame["height"] - PHONE[0] * 3 / 4) <= 1 and frame["left"] == 0,
                        "the canvas fills the width at 4:3 (%.1f x %.1f at %.1f in a %d wide window)" %
                        (frame["width"], frame["height"], frame["left"], before["width"]))
            self.expect(before["canvas"] == [PHONE[0], int(PHONE[0] * 3 / 4 + 0.5)],  # as Math.round
                        "its drawing buffer follows (%s)" % before["canvas"])
            self.expect(not before["scrolls"], "nothing scrolls (page %s)" % before["page"])
            self.expect(before["overlay"] is not None, "the page asks for a tap to start the sound")
            if before["overlay"] is not None:
                tools.tap(*before["overlay"])
            self.expect(until(tools, PHONE_PLAYING, 60), "a tap starts the show with its sound (%s)" %
                        tools.evaluate(PHONE_PLAYING))
            # The Fullscreen tap comes before the swipes: a tap that follows a
            # swipe closely is taken by the browser as the gesture's end, not
            # as a click (it failed so in two runs of three).
            tools.tap(*before["fullscreen"])
            # The drawing buffer then has the screen's device pixels.
            full = [PHONE[0] * PHONE_PIXEL_RATIO, PHONE[1] * PHONE_PIXEL_RATIO]
            after = until(tools, "(function () { var c = document.getElementById('canvas'); return "
                          "document.fullscreenElement && c.width === %d && c.height === %d ? %s : null; })()" %
                          (full[0], full[1], PHONE_LAYOUT), 10) or tools.evaluate(PHONE_LAYOUT)
            self.expect(after["fullscreen"] == "frame" and after["canvas"] == full and not after["scrolls"],
                        "the Fullscreen button puts the show on the whole screen (%s)" % after)
            tools.evaluate("document.exitFullscreen().then(function () { return true; })")
            until(tools, "!document.fullscreenElement", 10)
            tools.swipe(PHONE[0] / 2, 600, PHONE[0] / 2, 100)
            tools.swipe(PHONE[0] / 2, frame["top"] + 200, PHONE[0] / 2, frame["top"] + 20)
            self.expect(tools.evaluate("[scrollX, scrollY]") == [0, 0], "swiping scrolls nothing")
        finally:
            browser.close()
        run = self.reports.run(name)
        self.expect(not self.console_errors(run), "no console error: %s" % self.console_errors(run)[:3])

    def pack(self):
        """The package's filtered pictures come back byte for byte through the
        page's unfilter (run in node, no browser), and damaged entries are
        refused."""
        sys.path.insert(0, os.path.join(self.root, "web"))
        import pack_data
        cases = []
        for step, width, height, extra, only in PACK_PICTURES:
            bits = step * 8
            header = struct.pack("<BBBHHBHHHHBB", len(extra), 0, 3 if step == 1 else 2, 0, 0, 0, 0, 0, width,
                                 height, bits, 0) + extra
            pixels = bytes((x * 7 + y * 13 + (x * y) % 11 + c * 50) & 255
                           for y in range(height) for x in range(width) for c in range(step))
            content = header + pixels + b"TRUEVISION-XFILE.\0"
            entry, stored = pack_data.store("p.tga", content, only)
            self.expect(entry[2:] == ["rows", len(header), width * step, step, height],
                        "a %d-bit %d x %d TGA is stored filtered (%s, filter %s)" %
                        (bits, width, height, entry[2:], "chosen" if only is None else only))
            cases.append({"entry": entry, "stored": list(stored), "expected": list(content)})
        for name, content in [("short.tga", b"\0" * 20), ("notes.txt", b"plain text")]:
            entry, stored = pack_data.store(name, content)
            self.expect(len(entry) == 2 and stored == content, "%s is stored as it is" % name)
        good = cases[0]
        damaged = [dict(good, entry=good["entry"][:3] + [good["entry"][3] + 1] + good["entry"][4:], expected=None),
                   dict(good, stored=good["stored"][:-40], expected=None),
                   dict(good, stored=[9] + good["stored"][1:], expected=None)]
        damaged[2]["stored"] = list(good["stored"])
        damaged[2]["stored"][good["entry"][3]] = 9  # a filter type that does not exist
        script = PACK_SCRIPT % (json.dumps(os.path.join(self.root, "platform", "web", "page_library.js")),
                                json.dumps(cases + damaged))
        answer = subprocess.run(["node", "-e", script], capture_output=True, text=True, timeout=60)
        results = json.loads(answer.stdout or "[]")
        self.expect(len(results) == len(cases) + len(damaged), "node ran the page's unfilter (%s)" %
                    answer.stderr.strip()[-300:])
        for case, same in zip(cases + damaged, results):
            if case["expected"] is not None:
                self.expect(same, "the page gives back the TGA's bytes (%s)" % case["entry"][2:])
            else:
                self.expect(same, "the page refuses a damaged filtered entry")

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
    checks = sys.argv[2:] or ["pack", "early", "capture", "show", "phone", "missing", "escape", "nowebgl"]
    if checks == ["fast"]:
        checks = ["pack", "early", "capture", "phone", "missing", "escape", "nowebgl"]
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
                check_started = time.monotonic()
                getattr(checker, check)()
                checker.measures["%s check seconds" % check] = round(time.monotonic() - check_started, 1)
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
