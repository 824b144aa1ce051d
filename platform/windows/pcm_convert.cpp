#include "platform/windows/pcm_convert.h"

#include <algorithm>
#include <cmath>

namespace moxa::platform::windows {
namespace {

void Put(float value, std::vector<uint8_t>& out) {
  const auto sample = static_cast<int16_t>(std::lround(std::clamp(value, -32768.0f, 32767.0f)));
  out.push_back(static_cast<uint8_t>(sample & 0xFF));
  out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) & 0xFF));
}

}  // namespace

PcmTo44100Stereo::PcmTo44100Stereo(int rate, int channels) : rate_(rate), channels_(channels == 1 ? 1 : 2) {}

void PcmTo44100Stereo::Convert(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  const size_t frameBytes = 2 * static_cast<size_t>(channels_);
  if (rate_ == kPlayRate && channels_ == 2 && held_ == 0) {
    // The player's own format: whole frames pass as they are.
    const size_t whole = size / frameBytes * frameBytes;
    out.insert(out.end(), data, data + whole);
    data += whole;
    size -= whole;
  }
  const auto sample = [this](size_t at) {
    return static_cast<float>(static_cast<int16_t>(frame_[at] | (frame_[at + 1] << 8)));
  };
  for (size_t i = 0; i < size; ++i) {
    frame_[held_++] = data[i];
    if (held_ < frameBytes) continue;
    held_ = 0;
    const float left = sample(0);
    Frame(left, channels_ == 2 ? sample(2) : left, out);
  }
}

// Output frames fall every rate_ / kPlayRate input frames; those between the
// previous input frame and this one are interpolated.
void PcmTo44100Stereo::Frame(float left, float right, std::vector<uint8_t>& out) {
  if (rate_ == kPlayRate) {
    Put(left, out);
    Put(right, out);
    return;
  }
  if (!started_) {  // the first frame only begins the first span
    started_ = true;
    left_ = left;
    right_ = right;
    return;
  }
  const long long span = kPlayRate;  // one input frame
  while (position_ < span) {
    const float t = static_cast<float>(position_) / static_cast<float>(span);
    Put(left_ + (left - left_) * t, out);
    Put(right_ + (right - right_) * t, out);
    position_ += rate_;
  }
  position_ -= span;
  left_ = left;
  right_ = right;
}

}  // namespace moxa::platform::windows
