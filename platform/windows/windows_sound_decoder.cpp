// The soundtrack decoded for its analysis on Windows: the player's own ACM
// decoder (platform/windows/mp3_decoder.h), run to the end here and mixed
// down to mono. No audio device is needed.
#include "platform/windows/mp3_decoder.h"

#include <atomic>
#include <optional>
#include <string>

#include "platform/debug.h"
#include "platform/error.h"
#include "platform/sound_decoder.h"

namespace moxa::platform {
namespace {

// Mono samples from the codec's 16-bit stereo, up to the length limit. A
// piece may end inside a sample frame: its first bytes wait for the rest.
class MonoSink {
 public:
  bool Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      frame_[held_++] = data[i];
      if (held_ < sizeof frame_) continue;
      held_ = 0;
      if (samples_.size() >= kLimit) return false;
      const auto sample = [this](int at) { return static_cast<int16_t>(frame_[at] | (frame_[at + 1] << 8)); };
      samples_.push_back((static_cast<float>(sample(0)) + static_cast<float>(sample(2))) / 65536.0f);
    }
    return true;
  }
  bool Full() const { return samples_.size() >= kLimit; }
  std::vector<float> Take() { return std::move(samples_); }

 private:
  static constexpr size_t kLimit = static_cast<size_t>(kMaxDecodedSeconds * windows::kPcmRate);
  uint8_t frame_[windows::kPcmBytesPerFrame] = {};
  size_t held_ = 0;
  std::vector<float> samples_;
};

}  // namespace

DecodedSound DecodeMp3(const uint8_t* data, size_t size) {
  if (size > kMaxMp3Bytes) throw Error("the file is larger than " + std::to_string(kMaxMp3Bytes >> 20) + " MiB");
  const std::optional<windows::Mp3Stream> mp3 = windows::FindMp3Stream(data, size);
  if (!mp3) throw Error("not MP3 data (nothing decodes)");
  windows::Mp3Decoder decoder;
  std::string why;
  if (!decoder.Open(*mp3, &why)) throw Error("no MP3 decoder: " + why);
  MonoSink sink;
  const std::atomic<bool> never{false};
  decoder.Run(data, size, mp3->FirstFrame, [&sink](const uint8_t* pcm, size_t bytes) { return sink.Add(pcm, bytes); },
              never);
  if (sink.Full())
    DebugOutput("Soundtrack analysis: the sound is cut after " + std::to_string(static_cast<int>(kMaxDecodedSeconds)) +
                " s");
  DecodedSound sound;
  sound.SampleRate = windows::kPcmRate;
  sound.Samples = sink.Take();
  if (sound.Samples.empty()) throw Error("not MP3 data (nothing decodes)");
  return sound;
}

}  // namespace moxa::platform
