/*
 * Holds the frame loop to a refresh period by sleeping out what is left of it in Wait; Configure
 * sets the period and forgets the previous frame.
 */
#include "runtime/frame_pacer.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/counter.h"

namespace moxa::runtime {
namespace {

void SleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

TFramePacer::TFramePacer(platform::Counter& counter, Sleeper sleep)
    : counter_(counter), sleep_(sleep ? std::move(sleep) : Sleeper(&SleepSeconds)) {}

void TFramePacer::Configure(bool on, int refreshRate) {
  on_ = on;
  started_ = false;
  frequency_ = counter_.Frequency();
  const int rate = refreshRate > 0 ? refreshRate : kDefaultRefreshRate;
  periodSeconds_ = on ? 1.0 / rate : 0.0;
  // Whole ticks, rounded down: 10,000,000 ticks a second at 60 Hz give 166,666.
  periodTicks_ = on && frequency_ > 0 ? frequency_ / rate : 0;
}

void TFramePacer::Wait() {
  if (!on_ || periodTicks_ <= 0) return;
  int64_t now = counter_.Reading();
  if (started_) {
    const int64_t due = lastEnd_ + periodTicks_;
    if (now < due) {
      sleep_(static_cast<double>(due - now) / static_cast<double>(frequency_));
      now = counter_.Reading();
    }
  }
  started_ = true;
  // Measured after the sleep, so a late frame moves the next due time instead of being caught up.
  lastEnd_ = now;
}

}  // namespace moxa::runtime
