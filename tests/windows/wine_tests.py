#!/usr/bin/env python3
"""The Windows build's unit tests and dev mode under Wine, on the private
Xvfb and Wine prefix that windows_check.py makes (its Checker):
  units  the unit tests that need no OpenGL, cross-compiled into
         build-windows/cmake/ (cmake/windows-tests.cmake), run by ctest with
         Wine as the emulator
  dev    --dev shows the status strip (its text drawn through GDI, read back
         from the screen) and reloads sync.vrb when it changes: a broken
         script is reported in the strip, the good one clears the report
  keys   dev mode: a Return pressed while the program was stopped is dated
         when it went down (the key message's time), not when it was read
Usage: wine_tests.py ROOT [CHECK...]  (default: every check)"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_check import CAPTION, Checker, Failure, run_checks  # noqa: E402
from web_check import read_png  # noqa: E402  (windows_check puts tests/web on the path)

# The strip darkens the picture under it to 40 % and writes white text on it.
STRIP_ROWS = 60
DARK_FRACTION = 0.6
TEXT_PIXELS = 100


def strip_seconds(line):
    """The show's time a strip line was reported at ("... (at 12.345 s)")."""
    found = re.search(r"\(at (-?[\d.]+) s\)$", line)
    if not found:
        raise Failure("a strip line without its time: " + line)
    return float(found.group(1))


class WineTests(Checker):
    def check_units(self):
        build = os.path.join(self.root, "build-windows", "cmake")
        started = time.time()
        result = subprocess.run(["ctest", "--test-dir", build, "-j2", "--output-on-failure", "--no-tests=error"],
                                env=self.env, capture_output=True, text=True)
        seconds = time.time() - started
        summary = re.search(r"\d+% tests passed.*", result.stdout)
        self.expect(result.returncode == 0, "the unit tests pass under Wine in %.1f s: %s" %
                    (seconds, summary.group(0) if summary else "") +
                    ("" if result.returncode == 0 else "\n" + result.stdout[-3000:] + result.stderr[-1000:]))

    def wait_for_line(self, log, pattern, after=0, timeout=60):
        """The first line of the running program's output past byte offset
        `after` that matches `pattern` (without its line end: the Windows
        program ends lines with CR LF), and the byte offset past it. The
        output is searched as bytes, so the offset is a file offset whatever
        the line ends and the text's encoding."""
        end = time.time() + timeout
        expression = re.compile(pattern.encode())
        while time.time() < end:
            log.flush()
            with open(log.name, "rb") as output:
                output.seek(after)
                data = output.read()
            # Whole lines only (a line still being written may not match
            # yet), each matched without its CR, so "$" means its end.
            offset = after
            for raw in data.split(b"\n")[:-1]:
                offset += len(raw) + 1
                line = raw.rstrip(b"\r")
                if expression.fullmatch(line):
                    return line.decode("utf-8", "replace"), offset
            time.sleep(0.2)
        raise Failure("no line /%s/ within %d s" % (pattern, timeout) + self.log_tail())

    def strip_on_screen(self):
        """(fraction of dark pixels, white text pixels) in the window's
        bottom rows, read from the X server's screen."""
        shot = os.path.join(self.work, "dev-screen.png")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "640x480",
                        "-i", self.env["DISPLAY"] + "+0,0", "-frames:v", "1", shot], env=self.env, check=True)
        width, height, channels, rows = read_png(shot)
        dark, text, count = 0, 0, 0
        for row in rows[height - STRIP_ROWS:]:
            for x in range(width):
                pixel = row[x * channels:x * channels + 3]
                count += 1
                dark += max(pixel) <= 110
                text += min(pixel) >= 190 and max(pixel) - min(pixel) <= 24
        return dark / count, text

    def check_dev(self):
        # A folder named outside ASCII, where Ctrl+S saves too.
        data = os.path.join(self.work, "donn\u00e9es \u03b4 \u6570")
        shutil.copytree(self.data, data)
        script = os.path.join(data, "sync.vrb")
        with open(script, "rb") as file:
            good = file.read()
        process, log = self.start(["--dev", "--debug"], cwd=data)
        window = self.find_window(CAPTION)
        line, at = self.wait_for_line(log, r"^strip: .*")
        time.sleep(1)
        dark, text = self.strip_on_screen()
        self.expect(dark >= DARK_FRACTION and text >= TEXT_PIXELS,
                    "dev mode shows its strip: %.0f %% of the bottom rows dark, %d text pixels" % (dark * 100, text))

        # Cut off mid-script: reloaded and refused, the strip says so.
        with open(script, "wb") as file:
            file.write(good[:len(good) // 2])
        line, at = self.wait_for_line(log, r"^strip: .*\| sync\.vrb: .*", at)
        self.expect("the last good version stays" in line, "a broken sync.vrb is reloaded and refused: " + line)
        refused_at = strip_seconds(line)
        with open(script, "wb") as file:
            file.write(good)
        line, at = self.wait_for_line(log, r"^strip: (?:(?!sync\.vrb).)*$", at)
        self.expect(strip_seconds(line) > refused_at,
                    "the good sync.vrb is reloaded: the strip's report is gone after %.2f s: %s" % (refused_at, line))

        # An edit (a new channel), saved: the script and its backup are
        # written in that folder, under their names.
        self.xdotool("windowfocus", "--sync", str(window), "key", "ctrl+n")
        line, at = self.wait_for_line(log, r"^.*edit taken.*", at)
        self.xdotool("windowfocus", "--sync", str(window), "key", "ctrl+s")
        line, at = self.wait_for_line(log, r"^save: .*", at)
        with open(script, "rb") as file:
            saved = file.read()
        self.expect(line.startswith("save: wrote sync.vrb") and saved != good and
                    os.path.isfile(script + "~") and
                    [name for name in os.listdir(self.work) if not name.isascii()] == [os.path.basename(data)],
                    "Ctrl+S saves sync.vrb in a folder named outside ASCII: %s" % line)

        self.xdotool("key", "--window", str(window), "Escape")
        status, output = self.finish(process, log)
        self.expect(status == 0, "dev mode ends with 0 on Escape (status %d)" % status)

    def check_keys(self):
        data = os.path.join(self.work, "keys-data")
        shutil.copytree(self.data, data)
        process, log = self.start(["--dev", "--debug"], cwd=data)
        window = self.find_window(CAPTION)
        line, at = self.wait_for_line(log, r"^strip: .*")
        self.xdotool("windowfocus", "--sync", str(window))
        # A new channel, selected: Return adds a dot to it.
        self.xdotool("key", "ctrl+n")
        line, at = self.wait_for_line(log, r"^edit taken$", at)

        # The key goes down (the X server stamps it) while the program cannot
        # read it; its dot's line says how long before the message step took
        # it the key went down.
        stopped = 0.6
        os.kill(process.pid, signal.SIGSTOP)
        try:
            self.xdotool("key", "Return")
            time.sleep(stopped)
        finally:
            os.kill(process.pid, signal.SIGCONT)
        line, at = self.wait_for_line(log, r"^dot at .*read \d+ ms after it\)$", at)
        age = int(re.search(r"read (\d+) ms", line).group(1)) / 1000
        # Half of it at least: Wine dates X's key events by an offset it
        # learns from the events before, off by a few milliseconds.
        self.expect(age >= stopped / 2, "a Return pressed %.1f s before the program could read it is "
                    "about that old when it is taken: %s" % (stopped, line))

        # The edits are not saved: the first Escape asks, the second ends.
        self.press(window, "Escape")
        line, at = self.wait_for_line(log, r"^end asked with unsaved edits$", at)
        self.press(window, "Escape")
        status, output = self.finish(process, log)
        self.expect(status == 0, "dev mode ends with 0 on Escape (status %d)" % status)


def main():
    return run_checks(WineTests, ["units", "dev", "keys"])


if __name__ == "__main__":
    sys.exit(main())
