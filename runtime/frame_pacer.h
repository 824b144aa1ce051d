#pragma once
// TFramePacer: the frame loop's limiter for a window system without swap
// control. With swap interval 1 the buffer swap waits for the display's
// retrace; without it the loop would draw as fast as it can (thousands of
// frames a second once the show is over) and keep a core busy. The pacer
// makes each frame last at least one display refresh: Wait sleeps away what
// is left of the refresh period since the last Wait returned. A frame that
// took longer than a period is not waited for. The clock measures real time
// on its own, so the show's pace does not depend on the pacer.
//
//   TFramePacer pacer(counter);
//   pacer.Configure(!swapIntervalSet, desktopRefreshRate);  // 0 or less: 60 Hz
//   per frame, after Present:  pacer.Wait();
#include <cstdint>
#include <functional>

namespace moxa::platform {
class Counter;
}

namespace moxa::runtime {

class TFramePacer {
 public:
  static constexpr int kDefaultRefreshRate = 60;

  // Sleeps the calling thread for a number of seconds.
  using Sleeper = std::function<void(double seconds)>;
  explicit TFramePacer(platform::Counter& counter, Sleeper sleep = nullptr);

  // On: frames last at least 1 / refreshRate seconds (60 Hz for a rate of 0
  // or less, the window system not knowing it). Off (the default): Wait
  // returns at once.
  void Configure(bool on, int refreshRate);
  bool On() const { return on_; }
  // The refresh period in seconds, while on.
  double Period() const { return periodSeconds_; }
  void Wait();

 private:
  platform::Counter& counter_;
  Sleeper sleep_;
  bool on_ = false;
  double periodSeconds_ = 0.0;
  int64_t periodTicks_ = 0;
  int64_t frequency_ = 0;
  bool started_ = false;
  int64_t lastEnd_ = 0;
};

}  // namespace moxa::runtime
