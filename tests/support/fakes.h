#pragma once
// Scripted stand-ins for the counter and the audio module, shared by the
// runtime and program tests. Both can append what they were asked to a step
// log, so a test sees the clock's readings interleaved with the frame loop's
// steps (or with the window system's GL calls).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/counter.h"

namespace moxa::testing {

class FakeCounter : public platform::Counter {
 public:
  FakeCounter(int64_t frequency, std::vector<int64_t> readings, std::vector<std::string>* log = nullptr)
      : frequency_(frequency), readings_(std::move(readings)), log_(log) {}

  // Past the script, the counter keeps stepping by the script's last interval.
  int64_t Reading() override {
    if (log_ != nullptr) log_->push_back("Advance");
    if (next_ < readings_.size()) return last_ = readings_[next_++];
    const size_t n = readings_.size();
    const int64_t step = n >= 2 ? readings_[n - 1] - readings_[n - 2] : 1;
    return last_ += step;
  }
  int64_t Frequency() override { return frequency_; }

 private:
  int64_t frequency_;
  std::vector<int64_t> readings_;
  std::vector<std::string>* log_;
  size_t next_ = 0;
  int64_t last_ = 0;
};

// Positions come from a script, one per ChannelGetPosition call; the last one
// repeats. Every call is recorded: "Init", "Start", "StreamCreateFile <name>"
// (which returns kStream), "Play <stream>", "Position <stream>", "Stop", "Free",
// "SetPosition <stream> <seconds, 4 decimals>", "Pause <stream>", "Resume <stream>".
class FakeAudio : public platform::Audio {
 public:
  static constexpr uint32_t kStream = 7;

  explicit FakeAudio(std::vector<uint32_t> positions = {}, std::vector<std::string>* log = nullptr)
      : positions_(std::move(positions)), log_(log) {}

  bool Init() override { return Record("Init"); }
  bool Start() override { return Record("Start"); }
  uint32_t StreamCreateFile(const std::string& fileName) override {
    Record("StreamCreateFile " + fileName);
    return kStream;
  }
  bool Play(uint32_t stream) override { return Record("Play " + std::to_string(stream)); }
  uint32_t ChannelGetPosition(uint32_t stream) override {
    Record("Position " + std::to_string(stream));
    if (positions_.empty()) return 0;
    const uint32_t value = positions_[std::min(next_, positions_.size() - 1)];
    ++next_;
    return value;
  }
  // Answers PlayingNow without recording the question.
  bool Playing(uint32_t) override { return PlayingNow; }
  bool Stop() override { return Record("Stop"); }
  bool Free() override { return Record("Free"); }
  bool SetPosition(uint32_t stream, double seconds) override {
    char text[64];
    std::snprintf(text, sizeof text, "SetPosition %u %.4f", stream, seconds);
    return Record(text);
  }
  bool Pause(uint32_t stream) override { return Record("Pause " + std::to_string(stream)); }
  bool Resume(uint32_t stream) override { return Record("Resume " + std::to_string(stream)); }

  bool PlayingNow = false;

 private:
  bool Record(const std::string& what) {
    if (log_ != nullptr) log_->push_back(what);
    return true;
  }
  std::vector<uint32_t> positions_;
  std::vector<std::string>* log_;
  size_t next_ = 0;
};

}  // namespace moxa::testing
