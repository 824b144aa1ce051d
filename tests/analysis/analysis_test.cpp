// The analysis on signals made here, whose onsets and beat are known
// exactly: clicks at a tempo, silence, and tones that start no note.
#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include "test_music.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moxa::analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct TSignal {
  int rate = 44100;
  std::vector<float> samples;
  std::vector<double> onsets;  // the true ones
};

// A click: 4 ms of decaying noise, as a metronome's tick.
void AddClick(TSignal& s, double at, float gain) {
  uint32_t state = 12345u + static_cast<uint32_t>(at * 1000.0);
  const std::size_t first = static_cast<std::size_t>(std::lround(at * s.rate));
  const std::size_t length = static_cast<std::size_t>(0.02 * s.rate);
  for (std::size_t n = 0; n < length && first + n < s.samples.size(); ++n) {
    state = state * 1664525u + 1013904223u;
    const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    s.samples[first + n] += gain * noise * std::exp(-static_cast<float>(n) / (0.004f * s.rate));
  }
  s.onsets.push_back(at);
}

TSignal Clicks(int rate, double seconds, double bpm, double first) {
  TSignal s;
  s.rate = rate;
  s.samples.assign(static_cast<std::size_t>(seconds * rate), 0.0f);
  for (double at = first; at < seconds - 0.05; at += 60.0 / bpm) AddClick(s, at, 0.8f);
  return s;
}

// Loud clicks on the beats and softer ones (`offGain` of 0.8) halfway
// between: a kick and off-beat hats. The beat is the loud ones' tempo, not
// twice it.
TSignal BeatsAndOffBeats(double seconds, double bpm, double first, float offGain = 0.2f) {
  TSignal s;
  s.samples.assign(static_cast<std::size_t>(seconds * s.rate), 0.0f);
  const double beat = 60.0 / bpm;
  for (double at = first; at < seconds - 0.05; at += beat) {
    AddClick(s, at, 0.8f);
    if (at + beat / 2.0 < seconds - 0.05) AddClick(s, at + beat / 2.0, offGain);
  }
  return s;
}

TSignal Silence(double seconds) {
  TSignal s;
  s.samples.assign(static_cast<std::size_t>(seconds * s.rate), 0.0f);
  return s;
}

// A tone that swells in and out over `fade` seconds: no onset anywhere.
TSignal Tone(double seconds, double hz, double fade, double vibrato = 0.0) {
  TSignal s;
  s.samples.resize(static_cast<std::size_t>(seconds * s.rate));
  double phase = 0.0;
  for (std::size_t n = 0; n < s.samples.size(); ++n) {
    const double t = static_cast<double>(n) / s.rate;
    const double edge = std::min({1.0, t / fade, (seconds - t) / fade});
    const double gain = 0.5 - 0.5 * std::cos(kPi * edge);
    phase += 2.0 * kPi * hz * (1.0 + vibrato * std::sin(2.0 * kPi * 5.5 * t)) / s.rate;
    s.samples[n] = static_cast<float>(0.6 * gain * std::sin(phase));
  }
  return s;
}

// Onsets within 5 ms of the true ones and no others; the grid's tempo to
// its hundredth of a BPM and its first beat within 5 ms, or no grid; the
// envelope one value per hundredth, its loudest 1, silence 0.
TEST(Analysis, SignalsWithKnownOnsetsAndBeat) {
  struct Case {
    std::string name;
    TSignal signal;
    std::optional<TBeatGrid> grid;  // none: no beat to find
  };
  const std::vector<Case> cases = {
      {"clicks at 100 BPM from 0.3 s", Clicks(44100, 30.0, 100.0, 0.3), TBeatGrid{100.0, 0.3}},
      {"clicks at 150 BPM from 0", Clicks(44100, 20.0, 150.0, 0.0), TBeatGrid{150.0, 0.0}},
      {"clicks at 73.45 BPM from 1.2 s", Clicks(44100, 40.0, 73.45, 1.2), TBeatGrid{73.45, 1.2 - 60.0 / 73.45}},
      {"clicks at 190 BPM, 48 kHz", Clicks(48000, 20.0, 190.0, 0.05), TBeatGrid{190.0, 0.05}},
      {"clicks at 128 BPM, 22.05 kHz", Clicks(22050, 20.0, 128.0, 0.2), TBeatGrid{128.0, 0.2}},
      {"beats at 93 BPM and off-beats", BeatsAndOffBeats(30.0, 93.0, 0.4), TBeatGrid{93.0, 0.4}},
      {"beats at 140 BPM and off-beats", BeatsAndOffBeats(30.0, 140.0, 0.25), TBeatGrid{140.0, 0.25}},
      // Twice these tempi is at or just past the range's end (200 BPM).
      {"beats at 100.02 BPM and half-level off-beats", BeatsAndOffBeats(30.0, 100.02, 0.3, 0.4f), TBeatGrid{100.02, 0.3}},
      {"beats at 100.00 BPM and half-level off-beats", BeatsAndOffBeats(30.0, 100.0, 0.3, 0.4f), TBeatGrid{100.0, 0.3}},
      {"silence", Silence(5.0), std::nullopt},
      {"nothing", Silence(0.0), std::nullopt},
      {"a tone swelling in and out", Tone(6.0, 440.0, 1.0), std::nullopt},
      {"a low tone with vibrato", Tone(6.0, 110.0, 1.0, 0.01), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAnalysis a = Analyse(c.signal.samples.data(), c.signal.samples.size(), c.signal.rate);
    ASSERT_EQ(a.onsets.size(), c.signal.onsets.size());
    ASSERT_EQ(a.onset_strengths.size(), a.onsets.size());
    for (std::size_t i = 0; i < a.onsets.size(); ++i) EXPECT_NEAR(a.onsets[i], c.signal.onsets[i], 0.005) << i;
    EXPECT_EQ(a.grid_found, c.grid.has_value());
    if (c.grid) {
      EXPECT_NEAR(a.grid.bpm, c.grid->bpm, 0.005);
      EXPECT_NEAR(a.grid.first_beat, c.grid->first_beat, 0.005);
    }
    const std::size_t count = c.signal.samples.size();
    EXPECT_EQ(a.envelope.size(), (count * 100 + c.signal.rate - 1) / c.signal.rate);
    const bool silent = std::all_of(c.signal.samples.begin(), c.signal.samples.end(), [](float x) { return x == 0.0f; });
    if (!a.envelope.empty()) {
      EXPECT_EQ(*std::max_element(a.envelope.begin(), a.envelope.end()), silent ? 0.0f : 1.0f);
    }
  }
}

// Music whose beat level is easy to get wrong, and whose onsets are easy to
// miss or to flood: its tempo to the hundredth and first beat within 10 ms;
// onsets near the score's note starts (precision) and one near every beat
// (at least one onset per beat of a steady beat, loud passage or quiet).
TEST(Analysis, MusicWithKnownBeatAndNotes) {
  using testmusic::TStyle;
  struct Case {
    testmusic::TSpec spec;
    double precision;  // the least share of onsets within 25 ms of a note start
  };
  const std::vector<Case> cases = {
      // Sixteenth hats and eighth bass: twice the tempo has a note on every beat too.
      {{"dense mix at 96.5 BPM", TStyle::kDenseMix, 96.5, 0.6, 30.0}, 0.95},
      {{"dense mix at 128 BPM", TStyle::kDenseMix, 128.0, 0.25, 30.0}, 0.95},
      // A kick on every beat and a louder snare on 2 and 4: the snares alone
      // repeat at half the tempo.
      {{"dense mix at 174 BPM", TStyle::kDenseMix, 174.0, 0.1, 30.0}, 0.95},
      {{"loud and quiet at 165 BPM", TStyle::kLoudAndQuiet, 165.0, 0.05, 60.0}, 0.95},
      // The kicks repeat every two beats, the softer snares between them.
      {{"back beat at 150 BPM", TStyle::kBackBeat, 150.0, 0.0, 30.0}, 0.95},
      {{"back beat at 133.4 BPM", TStyle::kBackBeat, 133.4, 0.3, 30.0}, 0.95},
      // A hat on every row, a kick every four rows, a bass riff every six:
      // the comb's own tempo is neither, nor twice or half of them.
      {{"rows in fours at 150 BPM", TStyle::kRowsInFours, 150.0, 0.2, 30.0}, 0.95},
      // Loud passages of distorted sixteenths beside quiet ones of a soft kick.
      {{"loud and quiet at 112 BPM", TStyle::kLoudAndQuiet, 112.0, 0.15, 60.0}, 0.95},
      // Far below full scale; some soft eighths between the beats.
      {{"quiet plucks at 72 BPM", TStyle::kQuietPlucks, 72.0, 0.4, 30.0}, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec.name);
    const testmusic::TPiece piece = testmusic::Make(c.spec);
    const std::vector<float> mono = piece.Mono();
    const TAnalysis a = Analyse(mono.data(), mono.size(), c.spec.rate);
    ASSERT_TRUE(a.grid_found);
    EXPECT_NEAR(a.grid.bpm, c.spec.bpm, 0.005);
    EXPECT_NEAR(a.grid.first_beat, c.spec.first_beat, 0.010);
    EXPECT_GE(testmusic::ShareNear(a.onsets, piece.notes, 0.025), c.precision);
    EXPECT_GE(testmusic::ShareNear(piece.beats, a.onsets, 0.025), 0.95);
  }
}

// A rate no sound has gives nothing rather than buffers sized from it.
TEST(Analysis, ImpossibleSampleRatesGiveNothing) {
  const TSignal clicks = Clicks(44100, 5.0, 120.0, 0.0);
  for (int rate : {0, -44100, 1, 999, 768001}) {
    SCOPED_TRACE(rate);
    const TAnalysis a = Analyse(clicks.samples.data(), clicks.samples.size(), rate);
    EXPECT_TRUE(a.envelope.empty());
    EXPECT_TRUE(a.onsets.empty());
    EXPECT_FALSE(a.grid_found);
  }
}

}  // namespace
}  // namespace moxa::analysis
