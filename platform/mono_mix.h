#pragma once
// The soundtrack's samples for its analysis, as both desktop decoders make
// them: a decoder's 16-bit little-endian interleaved output (mono or stereo,
// in pieces that may end inside a sample) mixed to mono, -1..1, at most
// kMaxDecodedSeconds of it.
//
// A decoder may announce formats that no samples follow (a few damaged bytes
// read as a header): a format holds once samples arrive in it, and only then
// is a different one an error (a decoder that reads damage as frames of
// another format with samples asks Fits first, and drops them).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound_decoder.h"

namespace moxa::platform {

class MonoMix {
 public:
  // The format of what Add gives next.
  void Format(int rate, int channels);
  // Whether samples in that format may be added: the first samples' format,
  // or none yet.
  bool Fits() const { return rate_ == 0 || (announcedRate_ == rate_ && announcedChannels_ == channels_); }
  // Room for about `frames` sample frames (capped at the length limit), so
  // the samples are not copied as they grow.
  void Reserve(size_t frames);
  // False once the length limit is reached (what is past it is dropped).
  // Throws Error when the samples come in a format other than the first
  // samples', or before any format.
  bool Add(const uint8_t* data, size_t size);

  bool Empty() const { return samples_.empty(); }
  // The length so far.
  double Seconds() const { return rate_ == 0 ? 0.0 : static_cast<double>(samples_.size()) / rate_; }
  bool Full() const { return rate_ != 0 && samples_.size() >= Limit(rate_); }
  // The sound, or Error "not MP3 data (nothing decodes)" when there is none.
  DecodedSound Take();

 private:
  static size_t Limit(int rate) { return static_cast<size_t>(kMaxDecodedSeconds * rate); }
  void Commit();

  int announcedRate_ = 0, announcedChannels_ = 0;
  int rate_ = 0, channels_ = 0;  // of the samples so far
  size_t reserve_ = 0;
  uint8_t frame_[4] = {};
  size_t held_ = 0;  // bytes of an unfinished sample frame
  std::vector<float> samples_;
};

}  // namespace moxa::platform
