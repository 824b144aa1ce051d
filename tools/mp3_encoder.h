#pragma once
// MP3 encoding of a stereo soundtrack with libmp3lame: constant bit rate, no
// VBR tag, so any decoder can seek and time it by its frames.
//
// Encoder and decoder together delay the sound by the encoder's delay plus
// the decoder's 529 samples. The encoder is fed the sound from that many
// samples on, so a decoder plays the sound at its own times: a kick at 8 s in
// the sound is at 8 s in the decoded file, in step with the picture.
#include <cstdint>
#include <vector>

#include "tools/synth.h"

namespace moxa::tools {

constexpr int kMp3KilobitsPerSecond = 160;

// Throws std::runtime_error when the encoder refuses the settings or fails.
std::vector<uint8_t> EncodeMp3(const Stereo& sound, int kilobits_per_second = kMp3KilobitsPerSecond);

// Other ways to store the same sound, for tests that hold a decoder or an
// analysis to not depending on them: one channel (the channels' mean), or a
// variable bit rate (still no VBR tag, timed as above).
struct Mp3Storage {
  bool mono = false;
  bool variable_bit_rate = false;
};
std::vector<uint8_t> EncodeMp3(const Stereo& sound, const Mp3Storage& storage);

}  // namespace moxa::tools
