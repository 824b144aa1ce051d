#pragma once
// MP3 encoding of a stereo soundtrack with libmp3lame: constant bit rate, no
// VBR tag, so any decoder can seek and time it by its frames.
#include <cstdint>
#include <vector>

#include "tools/synth.h"

namespace moxa::tools {

constexpr int kMp3KilobitsPerSecond = 160;

// Throws std::runtime_error when the encoder refuses the settings or fails.
std::vector<uint8_t> EncodeMp3(const Stereo& sound, int kilobits_per_second = kMp3KilobitsPerSecond);

}  // namespace moxa::tools
