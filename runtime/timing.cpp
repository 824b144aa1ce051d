#include "runtime/timing.h"

#include <cmath>

#include "platform/audio.h"
#include "platform/counter.h"
#include "platform/debug.h"

namespace moxa::runtime {
namespace {
constexpr double kBytesPerSecond = 176400.0;  // 16-bit stereo at 44100 Hz
}

TTiming::TTiming(platform::Counter& counter, platform::Audio& audio)
    : counter_(counter), audio_(audio), frequency_(counter.Frequency()) {
  frequencyAsFloat_ = static_cast<double>(frequency_);
}

float TTiming::Delta() const { return static_cast<float>(delta_ * 100.0); }

double TTiming::Time() const { return fixedStep_ ? FixedTime() : total_ * 100.0; }

void TTiming::SetUseCounter(bool flag) { useCounter_ = flag; }

void TTiming::SetAudioStream(uint32_t handle) { stream_ = handle; }

void TTiming::SetFixedStep(double hundredths) {
  fixedStep_ = true;
  stepHundredths_ = hundredths;
  stepSeconds_ = hundredths / 100.0;
  const double rate = hundredths > 0.0 ? 100.0 / hundredths : 0.0;
  stepsPerSecond_ = std::abs(rate - std::round(rate)) < 1e-9 ? std::round(rate) : 0.0;
}

void TTiming::Advance() {
  if (fixedStep_)
    AdvanceFixed();
  else if (useCounter_)
    AdvanceCounter();
  else
    AdvanceStream();
}

void TTiming::Reset() {
  total_ = 0.0;
  fixedSteps_ = 0;
}

void TTiming::AdvanceCounter() {
  currentReading_ = counter_.Reading();
  difference_ = currentReading_ - previousReading_;
  delta_ = static_cast<float>(static_cast<double>(difference_) / frequencyAsFloat_);
  debugText_ = std::to_string(currentReading_) + ", " + std::to_string(previousReading_) + ", " +
               std::to_string(difference_);
  platform::DebugOutput(debugText_);
  previousReading_ = currentReading_;
  total_ += delta_;
}

void TTiming::AdvanceStream() {
  currentPosition_ = audio_.ChannelGetPosition(stream_);
  const int64_t first = currentPosition_;
  delta_ = static_cast<float>(static_cast<double>(first - previousReading_) / kBytesPerSecond);
  total_ = static_cast<double>(audio_.ChannelGetPosition(stream_)) / kBytesPerSecond;
  previousReading_ = first;
}

// Priming works as with the counter. The total is a whole number of steps
// (not a running sum), so frame n of every run is at exactly n steps.
void TTiming::AdvanceFixed() {
  ++fixedSteps_;
  delta_ = static_cast<float>(stepSeconds_);
  total_ = FixedTime() / 100.0;
}

// A step of 100 / N hundredths (N frames per second) is not exact in binary;
// n x 100 / N is rounded once, so a frame that falls on a sync time (whole
// hundredths) is exactly at it rather than a hair before.
double TTiming::FixedTime() const {
  const double steps = static_cast<double>(fixedSteps_);
  return stepsPerSecond_ > 0.0 ? steps * 100.0 / stepsPerSecond_ : steps * stepHundredths_;
}

}  // namespace moxa::runtime
