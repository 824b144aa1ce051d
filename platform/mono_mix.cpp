#include "platform/mono_mix.h"

#include <algorithm>
#include <string>

#include "platform/error.h"

namespace moxa::platform {

void MonoMix::Format(int rate, int channels) {
  announcedRate_ = rate;
  announcedChannels_ = channels;
}

void MonoMix::Reserve(size_t frames) { reserve_ = frames; }

// The first samples fix the format; a later format with samples is another
// sound, not this one going on.
void MonoMix::Commit() {
  if (rate_ == announcedRate_ && channels_ == announcedChannels_) return;
  if (announcedRate_ == 0) throw Error("not MP3 data (samples before their format)");
  if (rate_ != 0) throw Error("the MP3 data changes its sample rate or channels midway");
  if (announcedRate_ < 0 || (announcedChannels_ != 1 && announcedChannels_ != 2))
    throw Error("the MP3 data has an unusable format");
  rate_ = announcedRate_;
  channels_ = announcedChannels_;
  samples_.reserve(std::min(reserve_ + reserve_ / 16, Limit(rate_)));
}

bool MonoMix::Add(const uint8_t* data, size_t size) {
  if (size == 0) return !Full();
  Commit();
  const size_t frameBytes = 2 * static_cast<size_t>(channels_);
  const size_t limit = Limit(rate_);
  const auto sample = [this](size_t at) { return static_cast<int16_t>(frame_[at] | (frame_[at + 1] << 8)); };
  for (size_t i = 0; i < size; ++i) {
    frame_[held_++] = data[i];
    if (held_ < frameBytes) continue;
    held_ = 0;
    if (samples_.size() >= limit) return false;
    const float sum = channels_ == 2 ? static_cast<float>(sample(0)) + static_cast<float>(sample(2))
                                     : 2.0f * static_cast<float>(sample(0));
    samples_.push_back(sum / 65536.0f);
  }
  return samples_.size() < limit;
}

DecodedSound MonoMix::Take() {
  if (samples_.empty()) throw Error("not MP3 data (nothing decodes)");
  // A guess from a variable bit rate's first frame may have been far too
  // large: the analysis keeps these samples while it runs.
  if (samples_.capacity() > samples_.size() + samples_.size() / 4) samples_.shrink_to_fit();
  DecodedSound sound;
  sound.SampleRate = rate_;
  sound.Samples = std::move(samples_);
  samples_.clear();
  return sound;
}

}  // namespace moxa::platform
