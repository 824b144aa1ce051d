#include "runtime/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/audio.h"
#include "platform/counter.h"
#include "platform/debug.h"

namespace moxa::runtime {
namespace {
constexpr double kBytesPerSecond = 176400.0;  // 16-bit stereo at 44100 Hz

// N when a step of `hundredths` is 100 / N for a whole N, else 0.
double StepsPerSecond(double hundredths) {
  const double rate = hundredths > 0.0 ? 100.0 / hundredths : 0.0;
  return std::abs(rate - std::round(rate)) < 1e-9 ? std::round(rate) : 0.0;
}

// How much of a small difference from the music the clock takes in per
// frame: an audio device a few percent fast or slow is followed within a
// couple of milliseconds without a visible change of pace. A difference
// beyond kCatchUp (the sound stalled or jumped: a starved audio thread, a
// late device) is taken in at once: forward, or by waiting for the music,
// never back.
constexpr double kFollowGain = 0.1;
constexpr double kCatchUp = 0.008;  // seconds
// The most the music may lag the clock when it starts moving after a seek or
// a resume: a device buffer (46 ms at 2048 frames) and the audio thread's
// wake-up.
constexpr double kRestartLag = 0.1;  // seconds
// Frames the gentle gain needs to take kRestartLag down to kCatchUp. The
// restart's difference is taken in gently for no longer: a device slower
// than the counter (a loaded machine's) keeps adding to it, and the gain
// alone would then hold the clock a steady 10-40 ms ahead of the music.
constexpr int kSettleFrames = 24;

std::string Seconds3(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}
}  // namespace

TTiming::TTiming(platform::Counter& counter, platform::Audio& audio)
    : counter_(counter), audio_(audio), frequency_(counter.Frequency()) {
  frequencyAsFloat_ = static_cast<double>(frequency_);
}

float TTiming::Delta() const { return static_cast<float>(delta_ * 100.0); }

double TTiming::Time() const {
  if (fixedStep_) return FixedTime();
  return seekTime_ >= 0.0 ? seekTime_ : total_ * 100.0;
}

void TTiming::SetUseCounter(bool flag) { useCounter_ = flag; }

void TTiming::SetAudioStream(uint32_t handle) { stream_ = handle; }

void TTiming::SetFixedStep(double hundredths) {
  fixedStep_ = true;
  stepHundredths_ = hundredths;
  stepSeconds_ = hundredths / 100.0;
  stepsPerSecond_ = StepsPerSecond(hundredths);
}

void TTiming::Advance() {
  seekTime_ = -1.0;
  if (fixedStep_)
    AdvanceFixed();
  else if (useCounter_)
    AdvanceCounter();
  else
    AdvanceStream();
}

void TTiming::Reset() {
  seekTime_ = -1.0;
  total_ = 0.0;
  fixedSteps_ = 0;
}

void TTiming::SeekFrame(int64_t frame, double stepHundredths) {
  delta_ = static_cast<float>(stepHundredths / 100.0);
  if (fixedStep_) {
    fixedSteps_ = frame;
    total_ = FixedTime() / 100.0;
    return;
  }
  seekTime_ = FrameTime(frame, stepHundredths);
  total_ = seekTime_ / 100.0;
  previousReading_ = useCounter_ ? counter_.Reading() : audio_.ChannelGetPosition(stream_);
  AwaitMusicRestart();
}

void TTiming::Resynchronize() {
  if (fixedStep_) return;
  previousReading_ = useCounter_ ? counter_.Reading() : audio_.ChannelGetPosition(stream_);
  AwaitMusicRestart();
}

void TTiming::AwaitMusicRestart() {
  restart_ = TRestart::Waiting;
  restartRead_ = false;
}

double TTiming::FrameTime(int64_t frame, double stepHundredths) {
  const double rate = StepsPerSecond(stepHundredths);
  const double steps = static_cast<double>(frame);
  return rate > 0.0 ? steps * 100.0 / rate : steps * stepHundredths;
}

void TTiming::AdvanceCounter() {
  currentReading_ = counter_.Reading();
  difference_ = currentReading_ - previousReading_;
  delta_ = static_cast<float>(static_cast<double>(difference_) / frequencyAsFloat_);
  debugText_ = std::to_string(currentReading_) + ", " + std::to_string(previousReading_) + ", " +
               std::to_string(difference_);
  platform::DebugOutput(debugText_);
  previousReading_ = currentReading_;
  if (followAudio_) FollowAudio();
  total_ += delta_;
  if (musicRead_) {
    drift_ = music_ - total_;
    ReportDrift();
  }
}

// The music is read from its first playing frame on; after it ends (or
// stops) its position still goes to the debug line, but nothing is corrected.
void TTiming::FollowAudio() {
  const bool playing = audio_.Playing(stream_);
  if (!playing && !musicRead_) return;
  musicRead_ = true;
  const uint32_t position = audio_.ChannelGetPosition(stream_);
  music_ = static_cast<double>(position) / kBytesPerSecond;
  if (!playing || WaitingForMusic(position)) return;
  const double measured = delta_;
  const double difference = music_ - (total_ + measured);
  delta_ = static_cast<float>(std::max(0.0, measured + Correction(difference)));
}

// The first reading after a seek or resume is where the music stands; it has
// started when a later reading differs.
bool TTiming::WaitingForMusic(uint32_t position) {
  if (restart_ != TRestart::Waiting) return false;
  if (!restartRead_ || position == restartPosition_) {
    restartRead_ = true;
    restartPosition_ = position;
    return true;
  }
  restart_ = TRestart::Settling;
  settlingFrames_ = 0;
  return false;
}

double TTiming::Correction(double difference) {
  const double size = std::abs(difference);
  if (restart_ == TRestart::Settling) {
    if (size > kCatchUp && size <= kRestartLag && ++settlingFrames_ <= kSettleFrames)
      return difference * kFollowGain;
    restart_ = TRestart::None;
  }
  return size > kCatchUp ? difference : difference * kFollowGain;
}

void TTiming::ReportDrift() {
  if (reported_ && currentReading_ - lastReport_ < frequency_) return;
  reported_ = true;
  lastReport_ = currentReading_;
  platform::DebugOutput("Music " + Seconds3(music_) + " s, clock " + Seconds3(total_) + " s, drift " +
                        Seconds3(drift_ * 1000.0) + " ms");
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
