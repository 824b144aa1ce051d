#pragma once
// Capture mode: the show rendered at a fixed frame rate into frames of a chosen
// size (640 x 480 unless --size says otherwise; PNG files, a video through
// ffmpeg, a contact sheet), the same on every run. The show keeps its 4:3
// picture, centred with black bars when the frame's shape differs. With
// --aa N every pixel is the mean of N samples, or of the nearest count the
// driver makes (capture/capture_target.h).
//
// Frame numbering: show frame n is at demo time n x 100 / fps hundredths.
// Show frames whose time t (seconds) lies in [from, to) are written; the first
// written frame is file frame-000000.png, so file k of a capture from S is
// show frame ceil(S x fps) + k. The frames before `from` are replayed without
// drawing (runtime/replay.h), so the show's history is the same as in a full
// run at a cost that does not grow with `from`: file k of a capture from 10 s
// equals file k + 10 x fps of a capture from 0 at the same fps.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moxa::sync {
struct TSyncDemo;
}

namespace moxa::capture {

constexpr int kCaptureWidth = 640;
constexpr int kCaptureHeight = 480;
// The sides --size accepts.
constexpr int kMinCaptureSide = 64;
constexpr int kMaxCaptureSide = 8192;
// The latest time the command line takes, in seconds: longer than any show,
// and it keeps frame numbers far from overflow at any frame rate.
constexpr double kMaxSeconds = 24.0 * 3600.0;

struct TCaptureOptions {
  std::string FrameDir;      // --capture DIR: PNG frames; empty: none
  std::string VideoFile;     // --video FILE: H.264 video through ffmpeg; empty: none
  std::string ContactSheet;  // --contact-sheet FILE: one tile per second of show; empty: none
  int Fps = 60;
  double From = 0.0;               // seconds
  std::optional<double> To;        // seconds; default: the sync script's last stop time
  int Width = kCaptureWidth;       // --size WxH
  int Height = kCaptureHeight;
  int Samples = 1;                 // --aa N: 1, 2, 4 or 8 samples per pixel
  bool TimingGiven = false;        // --fps, --from, --to, --size or --aa was given

  // Capture mode is on when any output is asked for.
  bool Enabled() const { return !FrameDir.empty() || !VideoFile.empty() || !ContactSheet.empty(); }
};

// A time on the command line: a plain decimal number of seconds from 0 to
// kMaxSeconds ("12", "12.5"); nullopt for anything else.
std::optional<double> ParseSeconds(std::string_view text);
// The error for a value ParseSeconds refused, naming the option, the limits
// and the value.
std::string SecondsError(std::string_view option, std::string_view value);

// The capture options the command line accepts; each takes one value.
bool IsCaptureOption(std::string_view name);
// Stores one option's value. Returns an error text for the user ("--fps needs a
// whole number from 1 to 1000, not 'x'"), empty on success.
std::string SetCaptureOption(TCaptureOptions& options, std::string_view name, std::string_view value);
// Checks the options as a whole after parsing (an option without an output,
// --to not after --from, --video without ffmpeg on PATH). Empty when fine.
std::string ValidateCaptureOptions(const TCaptureOptions& options);
// Only the range: --to, when given, later than --from. Empty when fine.
std::string ValidateCaptureRange(const TCaptureOptions& options);

class TCaptureSchedule {
 public:
  // `to` must be after `from`; both in seconds, fps >= 1.
  TCaptureSchedule(int fps, double fromSeconds, double toSeconds);

  int Fps() const { return fps_; }
  double StepHundredths() const { return 100.0 / fps_; }
  int64_t FirstFrame() const { return first_; }  // show frame of file 0
  int64_t EndFrame() const { return end_; }      // one past the last written show frame
  int64_t FrameCount() const { return end_ - first_; }
  bool IsWritten(int64_t showFrame) const { return showFrame >= first_ && showFrame < end_; }
  double ShowSeconds(int64_t showFrame) const { return static_cast<double>(showFrame) / fps_; }
  double DurationSeconds() const { return static_cast<double>(FrameCount()) / fps_; }
  // Whole seconds of show among the written frames: the contact sheet's tiles.
  int64_t FirstWholeSecond() const;
  int64_t WholeSecondCount() const;
  // The tile of a written frame that falls on a whole second, or -1.
  int64_t TileOf(int64_t showFrame) const;

 private:
  int fps_;
  int64_t first_;
  int64_t end_;
};

// "frame-000042.png"
std::string FrameFileName(int64_t index);

// The same, for a script: the show's length in seconds.
double ShowLengthSeconds(const sync::TSyncDemo& script);

// The program's answer to --show-length, for scripts that plan a capture
// (scripts/capture-parallel): the show's length in seconds (the default end
// of a capture), and the show frames a capture with the options' --fps,
// --from and --to writes, the first and one past the last:
//   length 190.37
//   frames 600 720
std::string DescribeCaptureRange(const TCaptureOptions& options, double showEndSeconds);

}  // namespace moxa::capture
