#pragma once
// The capture's progress on standard error. On a terminal: one bar redrawn in
// place (frames done, total, frames per second), at most ten times a second.
// Otherwise (a log, a pipe): one line each time the show time passes a whole
// second. Both end with a summary line. Times are passed in, so the output is
// a function of its inputs.
#include <cstdint>
#include <iosfwd>

namespace moxa::capture {

class TCaptureProgress {
 public:
  TCaptureProgress(std::ostream& out, bool terminal, int64_t total);
  // A capture cut short by an error ends a drawn bar's line, so the error
  // message that follows is a line of its own.
  ~TCaptureProgress();
  TCaptureProgress(const TCaptureProgress&) = delete;
  TCaptureProgress& operator=(const TCaptureProgress&) = delete;

  // After a written frame: `done` frames so far, that frame's show time and the
  // wall time since the capture began, both in seconds.
  void Update(int64_t done, double showSeconds, double elapsedSeconds);
  void Finish(int64_t done, double elapsedSeconds);

 private:
  void DrawBar(int64_t done, double elapsedSeconds);
  void WriteLine(int64_t done, double showSeconds, double elapsedSeconds);

  std::ostream& out_;
  bool terminal_;
  int64_t total_;
  double lastDraw_ = -1.0;
  int64_t lastSecond_ = -1;
  bool drawn_ = false;
  bool finished_ = false;
};

// Frames per second, 0 before any time has passed.
double FramesPerSecond(int64_t frames, double elapsedSeconds);

}  // namespace moxa::capture
