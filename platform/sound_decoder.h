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
  // Damage the decoder read past: bytes between frames that do not decode,
  // in how many places, and where in the sound the first one is.
  std::size_t SkippedBytes = 0;
  int SkippedPlaces = 0;
  double FirstSkipSeconds = 0.0;
};

// Larger files are not soundtracks.
constexpr std::size_t kMaxMp3Bytes = std::size_t{64} << 20;
// Sound past this is cut (with a debug line): a quarter of an hour.
constexpr double kMaxDecodedSeconds = 900.0;

// Throws platform::Error saying why when there is no sound to analyse: not
// MP3 data (nothing decodes, or the frames that do are a few among bytes that
// do not), no decoder on this system, or a target without analysis. Damage
// between frames is skipped and counted.
DecodedSound DecodeMp3(const uint8_t* data, std::size_t size);

}  // namespace moxa::platform
