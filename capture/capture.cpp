/*
 * Turns the text of the capture options into checked values, then works out which show frames a
 * capture writes. SetCaptureOption stores a value only once it has parsed, and otherwise returns a
 * sentence for the user. ValidateCaptureOptions belongs after the last option, because its rules
 * join several of them. TCaptureSchedule turns the times into a half-open range of frame numbers,
 * from which the contact sheet's tiles also follow.
 */
#include "capture/capture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/error.h"
#include "platform/process.h"
#include "runtime/replay.h"
#include "sync/demo_sync.h"

namespace moxa::capture {
namespace {

constexpr int kMaxFps = 1000;

// The end check makes the whole text count: from_chars reads 29 out of "29.97" and stops at the
// point, so the value is refused rather than cut short.
std::optional<int> ParseFps(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxFps)
    return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<int> ParseWhole(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool SideFits(const std::optional<int>& side) {
  return side && *side >= kMinCaptureSide && *side <= kMaxCaptureSide;
}

// Both sides are checked before either is stored, so a bad value leaves the old size whole.
// "1920x1080x2" splits at the first x, and "1080x2" is then refused.
std::string SetSize(TCaptureOptions& options, std::string_view value) {
  const size_t x = value.find('x');
  const std::optional<int> width = x == std::string_view::npos ? std::nullopt : ParseWhole(value.substr(0, x));
  const std::optional<int> height = x == std::string_view::npos ? std::nullopt : ParseWhole(value.substr(x + 1));
  if (!SideFits(width) || !SideFits(height))
    return "--size needs WIDTHxHEIGHT (like 1920x1080), each side from " + std::to_string(kMinCaptureSide) +
           " to " + std::to_string(kMaxCaptureSide) + ", not " + Quoted(value);
  options.Width = *width;
  options.Height = *height;
  return {};
}

std::string SetSamples(TCaptureOptions& options, std::string_view value) {
  const std::optional<int> samples = ParseWhole(value);
  if (!samples || (*samples != 1 && *samples != 2 && *samples != 4 && *samples != 8))
    return "--aa needs 1, 2, 4 or 8 samples per pixel, not " + Quoted(value);
  options.Samples = *samples;
  return {};
}

std::string SetSeconds(std::optional<double>& target, std::string_view name, std::string_view value) {
  const std::optional<double> seconds = ParseSeconds(value);
  if (!seconds) return SecondsError(name, value);
  target = seconds;
  return {};
}

std::string SetPath(std::string& target, std::string_view name, std::string_view value) {
  if (value.empty()) return std::string(name) + " needs a path";
  target = std::string(value);
  return {};
}

}  // namespace

// The character filter shuts out signs, exponents, hex, "inf" and "nan", which strtod would take.
// What passes it can still fail: in "1.2.3" strtod stops at the second point, short of the end.
// The copy supplies the terminating null that a string_view need not have.
std::optional<double> ParseSeconds(std::string_view text) {
  const std::string copy(text);
  if (copy.empty() || copy.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value > kMaxSeconds)
    return std::nullopt;
  return value;
}

std::string SecondsError(std::string_view option, std::string_view value) {
  return std::string(option) + " needs a time in seconds from 0 to " +
         std::to_string(static_cast<int>(kMaxSeconds)) + " (like 12 or 12.5), not " + Quoted(value);
}

bool IsCaptureOption(std::string_view name) {
  return name == "--capture" || name == "--video" || name == "--contact-sheet" || name == "--fps" ||
         name == "--from" || name == "--to" || name == "--size" || name == "--aa";
}

std::string SetCaptureOption(TCaptureOptions& options, std::string_view name, std::string_view value) {
  if (name == "--capture") return SetPath(options.FrameDir, name, value);
  if (name == "--video") return SetPath(options.VideoFile, name, value);
  if (name == "--contact-sheet") return SetPath(options.ContactSheet, name, value);
  // The three output options have returned by now, so they do not set the flag that makes
  // ValidateCaptureOptions demand an output.
  options.TimingGiven = true;
  if (name == "--size") return SetSize(options, value);
  if (name == "--aa") return SetSamples(options, value);
  if (name == "--fps") {
    const std::optional<int> fps = ParseFps(value);
    if (!fps) return "--fps needs a whole number from 1 to " + std::to_string(kMaxFps) + ", not " + Quoted(value);
    options.Fps = *fps;
    return {};
  }
  if (name == "--to") return SetSeconds(options.To, name, value);
  if (name == "--from") {
    std::optional<double> from;
    std::string error = SetSeconds(from, name, value);
    if (from) options.From = *from;
    return error;
  }
  return "unknown capture option " + Quoted(name);
}

std::string ValidateCaptureOptions(const TCaptureOptions& options) {
  if (options.TimingGiven && !options.Enabled())
    return "--fps, --from, --to, --size and --aa need --capture DIR, --video FILE or --contact-sheet FILE";
  const std::string rangeError = ValidateCaptureRange(options);
  if (!rangeError.empty()) return rangeError;
  if (!options.VideoFile.empty() && platform::FindOnPath("ffmpeg").empty())
    return "--video needs ffmpeg, which was not found on PATH";
  return {};
}

std::string ValidateCaptureRange(const TCaptureOptions& options) {
  if (options.To && *options.To <= options.From) return "--to must be later than --from";
  return {};
}

// first_ and end_ are computed from fps_, which must therefore stay declared before them. A range
// that starts past the show's end has end_ raised to first_, so the schedule is empty and
// FrameCount is never negative.
TCaptureSchedule::TCaptureSchedule(int fps, double fromSeconds, double toSeconds)
    : fps_(std::max(fps, 1)), first_(runtime::FrameAtOrAfter(fromSeconds, fps_)),
      end_(runtime::FrameAtOrAfter(toSeconds, fps_)) {
  first_ = std::max<int64_t>(first_, 0);
  end_ = std::max(end_, first_);
}

// Rounds up: at 60 fps with first_ 90, (90 + 59) / 60 is 2, since second 1 began at frame 60,
// before the range.
int64_t TCaptureSchedule::FirstWholeSecond() const { return (first_ + fps_ - 1) / fps_; }

int64_t TCaptureSchedule::WholeSecondCount() const {
  // An empty range at frame 0 needs this: at 60 fps, -1 / 60 truncates to 0 and one tile would be
  // counted.
  if (end_ <= first_) return 0;
  // The last written frame is end_ - 1, so with first_ 90 and end_ 240 at 60 fps second 4 is left
  // out: 239 / 60 - 2 + 1 gives 2 tiles, for seconds 2 and 3.
  return std::max<int64_t>(0, (end_ - 1) / fps_ - FirstWholeSecond() + 1);
}

int64_t TCaptureSchedule::TileOf(int64_t showFrame) const {
  if (!IsWritten(showFrame) || showFrame % fps_ != 0) return -1;
  return showFrame / fps_ - FirstWholeSecond();
}

std::string FrameFileName(int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

double ShowLengthSeconds(const sync::TSyncDemo& script) { return sync::ShowEndHundredths(script) / 100.0; }

std::string DescribeCaptureRange(const TCaptureOptions& options, double showEndSeconds) {
  const TCaptureSchedule schedule(options.Fps, options.From, options.To.value_or(showEndSeconds));
  std::ostringstream text;
  // The default of six significant digits would turn 12345.67 into 12345.7.
  text.precision(10);
  text << "length " << showEndSeconds << "\nframes " << schedule.FirstFrame() << " " << schedule.EndFrame() << "\n";
  return text.str();
}

}  // namespace moxa::capture
