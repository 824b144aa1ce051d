/*
 * Turns frame counts and times passed in by the caller into progress text on one stream. Update
 * picks a bar or log lines by the terminal flag and skips calls that would add nothing new, using
 * the last draw time or last second it remembers. Finish ends the bar's line, prints the summary
 * and sets the flag that keeps the destructor quiet.
 */
#include "capture/capture_progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace moxa::capture {
namespace {

constexpr int kBarWidth = 30;
constexpr double kRedrawSeconds = 0.1;

std::string Format(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

double FramesPerSecond(int64_t frames, double elapsedSeconds) {
  return elapsedSeconds > 0.0 ? static_cast<double>(frames) / elapsedSeconds : 0.0;
}

TCaptureProgress::TCaptureProgress(std::ostream& out, bool terminal, int64_t total)
    : out_(out), terminal_(terminal), total_(total) {}

TCaptureProgress::~TCaptureProgress() {
  if (terminal_ && drawn_ && !finished_) out_ << std::endl;
}

void TCaptureProgress::Update(int64_t done, double showSeconds, double elapsedSeconds) {
  if (terminal_) {
    // The negative start value of lastDraw_ lets the first call draw at once. The last frame is
    // drawn however recent the previous draw was, so the bar ends full.
    if (done == total_ || lastDraw_ < 0.0 || elapsedSeconds - lastDraw_ >= kRedrawSeconds)
      DrawBar(done, elapsedSeconds);
    return;
  }
  const auto second = static_cast<int64_t>(std::floor(showSeconds));
  // Frames at 2.00 s and 2.97 s both floor to 2, so only the first of them writes a line.
  if (second != lastSecond_) WriteLine(done, showSeconds, elapsedSeconds);
  lastSecond_ = second;
}

void TCaptureProgress::Finish(int64_t done, double elapsedSeconds) {
  if (terminal_ && drawn_) out_ << '\n';
  finished_ = true;
  out_ << "capture: " << done << " of " << total_ << " frames"
       << Format(" in %.1f s (%.1f frames per second)", elapsedSeconds,
                 FramesPerSecond(done, elapsedSeconds))
       << std::endl;
}

void TCaptureProgress::DrawBar(int64_t done, double elapsedSeconds) {
  // With 50 of 200 frames done, 50 * 30 / 200 gives 7 marks and 23 dashes. A total of zero counts
  // as full, which avoids dividing by it.
  const int filled = total_ > 0 ? static_cast<int>(done * kBarWidth / total_) : kBarWidth;
  out_ << "\rcapture [" << std::string(filled, '#') << std::string(kBarWidth - filled, '-') << "] "
       << done << "/" << total_ << " frames"
       << Format("  %.1f fps ", FramesPerSecond(done, elapsedSeconds)) << std::flush;
  lastDraw_ = elapsedSeconds;
  drawn_ = true;
}

void TCaptureProgress::WriteLine(int64_t done, double showSeconds, double elapsedSeconds) {
  out_ << "capture:" << Format(" %.2f s of show,", showSeconds) << " " << done << "/" << total_
       << " frames" << Format(", %.1f fps", FramesPerSecond(done, elapsedSeconds)) << std::endl;
}

}  // namespace moxa::capture
