#pragma once
// The player's sound is 44.1 kHz 16-bit stereo, the format the output
// device is opened in before any file is known; the system's MP3 codec
// decodes a file only to its own rate and channels. This converts one to the
// other as the pieces come: a mono sample is given to both channels, and
// other rates are resampled by linear interpolation (its first frame only
// begins the first span) (enough for a soundtrack
// at 48, 32 or 22.05 kHz). Pieces may end inside a sample. Needs no Windows
// API.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace moxa::platform::windows {

constexpr int kPlayRate = 44100;
constexpr int kPlayBytesPerFrame = 4;  // 16-bit stereo

class PcmTo44100Stereo {
 public:
  // From 16-bit little-endian interleaved sound at `rate` Hz, 1 or 2 channels.
  PcmTo44100Stereo(int rate, int channels);

  // Appends what `data` gives to `out` (44.1 kHz 16-bit stereo, whole frames).
  void Convert(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

 private:
  void Frame(float left, float right, std::vector<uint8_t>& out);

  int rate_;
  int channels_;
  uint8_t frame_[4] = {};
  size_t held_ = 0;
  bool started_ = false;
  float left_ = 0.0f, right_ = 0.0f;  // the input frame before the current one
  // Where the next output frame falls after the previous input frame, in
  // input frames times kPlayRate (whole numbers: no drift over 15 minutes).
  long long position_ = 0;
};

}  // namespace moxa::platform::windows
