#pragma once
// Decoding the soundtrack for its analysis (dev mode's timeline, --analyse):
// a whole MP3 file, given as its bytes, into mono samples. Apart from the
// audio module, which plays: this needs no output device, keeps no state and
// may run on any thread.
//
// The bytes are outside input: whatever they hold, nothing is read outside
// them and the result is bounded (kMaxDecodedSeconds).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace moxa::platform {

struct DecodedSound {
  int SampleRate = 0;          // Hz, as the file has it
  std::vector<float> Samples;  // mono (the channels' mean), -1..1
};

// Larger files are not soundtracks.
constexpr std::size_t kMaxMp3Bytes = std::size_t{64} << 20;
// Sound past this is cut (with a debug line): a quarter of an hour.
constexpr double kMaxDecodedSeconds = 900.0;

// Throws platform::Error saying why when there is no sound to analyse: not
// MP3 data, no decoder on this system, or a target without analysis.
DecodedSound DecodeMp3(const uint8_t* data, std::size_t size);

}  // namespace moxa::platform
