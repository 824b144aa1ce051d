#pragma once
// The soundtrack synthesiser: drums, bass, chords, an arpeggio and a lead
// played from a fixed score at the show's tempo (show_timing.h), so every
// kick lands on a beat of the sync script.
//
// Output is 44.1 kHz stereo in floating point, normalised so that its largest
// sample is kSoundtrackPeak: well below full scale, leaving room for the small
// overshoot of lossy encoding, so the soundtrack never clips.
#include <cstddef>
#include <vector>

namespace moxa::tools {

struct Stereo {
  int rate = 0;
  std::vector<float> left;
  std::vector<float> right;

  size_t Frames() const { return left.size(); }
};

constexpr float kSoundtrackPeak = 0.79f;  // about -2 dB of full scale

// The whole song: kSongSeconds of music, the last bars fading to silence.
Stereo RenderSoundtrack();

// When the song's kick drum strikes, in seconds from its start, ascending:
// the truth that the soundtrack's analysis is measured against.
std::vector<double> KickSeconds();

}  // namespace moxa::tools
