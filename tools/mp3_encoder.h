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

// Other ways to store the same sound (the test sounds of other people's
// kinds of files): another sample rate (LAME resamples), the channels mixed
// to mono, a variable bit rate (with its Xing tag) around a quality.
struct Mp3Settings {
  int KilobitsPerSecond = kMp3KilobitsPerSecond;  // constant bit rate
  int SampleRate = 0;                             // 0: the sound's own
  bool Mono = false;
  bool Vbr = false;
};
std::vector<uint8_t> EncodeMp3(const Stereo& sound, const Mp3Settings& settings);

}  // namespace moxa::tools
