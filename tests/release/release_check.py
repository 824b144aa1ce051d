#!/usr/bin/env python3
"""The release's Windows zip and web zip, each checked where it lands
(scripts/check-release runs this after the Debian package's check, whose
capture is the reference):
  wine ZIP REFERENCE   the zip unpacked in a fresh folder; its program, run
                       under Wine from that folder on a private X server,
                       captures the reference's second with status 0, and its
                       frames match the reference's (byte for byte, else within
                       the browser check's tolerance)
  web ZIP REFERENCE    the zip unpacked in a fresh folder, served on 127.0.0.1
                       as any static server would; headless Chromium shows the
                       loading picture, then the show's first frames, which
                       match the reference's within that tolerance; no console
                       error
REFERENCE is a folder of frames frame-000000.png, ... captured with --from
FROM --to FROM+1 at 60 frames per second.
Usage: release_check.py (wine|web) ZIP REFERENCE FROM"""
import os
import shutil
import socketserver
import sys
import tempfile
import threading
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "web"))
sys.path.insert(0, os.path.join(here, "..", "windows"))
import web_check  # noqa: E402
import windows_check  # noqa: E402

FRAMES = 60
COMPARED = [0, 30, 59]  # the page's frames compared with the reference (a slow comparison)


def within(mean, far, tile):
    return mean <= web_check.MEAN_LIMIT and far <= web_check.FAR_LIMIT and tile <= web_check.TILE_LIMIT


def unpack(archive, into):
    """The zip's one top folder, unpacked into `into`."""
    with zipfile.ZipFile(archive) as package:
        tops = {name.split("/")[0] for name in package.namelist()}
        if len(tops) != 1:
            raise windows_check.Failure("%s holds %d top folders, not one" % (archive, len(tops)))
        package.extractall(into)
    return os.path.join(into, tops.pop())


class Report:
    def __init__(self):
        self.failures = []

    def expect(self, condition, text):
        print(("  ok    " if condition else "  FAIL  ") + text, flush=True)
        if not condition:
            self.failures.append(text)
        return condition


def check_wine(archive, reference, start, report):
    checker = windows_check.Checker(os.path.join(here, "..", ".."))
    try:
        folder = unpack(archive, os.path.join(checker.work, "unpacked"))
        checker.exe = os.path.join(folder, "moxa-demo.exe")
        frames = os.path.join(checker.work, "frames")
        # Started in its own folder, as a double click starts it.
        process, log = checker.start(["--capture", "Z:" + frames.replace("/", "\\"), "--from", "%g" % start,
                                      "--to", "%g" % (start + 1)], cwd=folder)
        status, output = checker.finish(process, log, timeout=180)
        report.expect(status == 0, "the zip's program captured a second under Wine with status 0 (status %d)%s" %
                      (status, "" if status == 0 else ":\n" + output[-1500:]))
        written = sorted(name for name in os.listdir(frames) if name.endswith(".png")) if os.path.isdir(frames) else []
        report.expect(len(written) == FRAMES, "it wrote %d frames (%d expected)" % (len(written), FRAMES))
        same, close, differ = 0, [], []
        for n in range(FRAMES):
            name = "frame-%06d.png" % n
            ours, theirs = os.path.join(frames, name), os.path.join(reference, name)
            if not os.path.exists(ours) or not os.path.exists(theirs):
                differ.append("%d (missing)" % n)
                continue
            with open(ours, "rb") as a, open(theirs, "rb") as b:
                if a.read() == b.read():
                    same += 1
                    continue
            mean, far, tile = windows_check.compare_png(ours, theirs)
            (close if within(mean, far, tile) else differ).append(
                "%d (mean %.2f, far %.4f, worst tile %.1f)" % (n, mean, far, tile))
        report.expect(not differ, "its frames are the Linux package's: %d byte for byte, %d within the tolerance%s" %
                      (same, len(close), "; apart: " + ", ".join(differ[:5]) if differ else ""))
    finally:
        checker.close()


def check_web(archive, reference, start, report):
    with tempfile.TemporaryDirectory(prefix="moxa-release-web-") as work:
        folder = unpack(archive, os.path.join(work, "unpacked"))
        reports = web_check.Reports()
        variants = os.path.join(work, "variants")  # none: the page as it was unpacked
        os.makedirs(variants)
        server = socketserver.ThreadingTCPServer(("127.0.0.1", 0),
                                                 web_check.make_handler(folder, reports, variants))
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        checker = web_check.Checker(folder, "http://127.0.0.1:%d" % server.server_address[1], reports, work)
        try:
            run = checker.capture_page("release", start, start + 1)
        finally:
            server.shutdown()
        report.failures += checker.failures
        shown = [kind for kind in run["order"] if kind in ("loading", "frame")]
        report.expect(shown[:1] == ["loading"], "the loading picture came before the first frame")
        first = round(start * 60)
        for n in COMPARED:
            page = run["frames"].get(first + n)
            if not report.expect(page is not None, "frame %d arrived" % n):
                continue
            mean, far, tile = web_check.compare(os.path.join(reference, "frame-%06d.png" % n), page)
            report.expect(within(mean, far, tile), "frame %d matches the Linux package's: mean %.2f, far %.4f, "
                          "worst tile %.1f" % (n, mean, far, tile))


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("wine", "web"):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    kind, archive, reference, start = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    report = Report()
    missing = [n for n in COMPARED if not os.path.exists(os.path.join(reference, "frame-%06d.png" % n))]
    if missing:
        report.expect(False, "the reference has frames %s (the package's capture failed?)" % missing)
        return 1
    try:
        (check_wine if kind == "wine" else check_web)(archive, reference, start, report)
    except windows_check.Failure as failure:
        report.expect(False, str(failure))
    if report.failures:
        print("%s check: %d failure(s)" % (kind, len(report.failures)))
        return 1
    print("%s check: all passed" % kind)
    return 0


if __name__ == "__main__":
    sys.exit(main())
