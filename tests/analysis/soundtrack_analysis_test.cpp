// The analysis of the show's own soundtrack, decoded as dev mode decodes it,
// against what the tools that made it know: 120 BPM, beats every half second
// from 0, and every hit of the kick drum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "analysis/analysis.h"
#include "platform/sound_decoder.h"
#include "tools/show_timing.h"
#include "tools/synth.h"

namespace moxa::analysis {
namespace {

const platform::DecodedSound& Soundtrack() {
  static const platform::DecodedSound sound = [] {
    std::ifstream file(std::string(MOXA_DATA_DIR) + "/klumpa-song.mp3", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return platform::DecodeMp3(bytes.data(), bytes.size());
  }();
  return sound;
}

const TAnalysis& SoundtrackAnalysis() {
  static const TAnalysis analysis = Analyse(Soundtrack().Samples.data(), Soundtrack().Samples.size(), Soundtrack().SampleRate);
  return analysis;
}

// The distance from `t` to the nearest of `times` (ascending).
double Nearest(const std::vector<double>& times, double t) {
  const auto after = std::lower_bound(times.begin(), times.end(), t);
  double best = 1e9;
  if (after != times.end()) best = *after - t;
  if (after != times.begin()) best = std::min(best, t - *(after - 1));
  return best;
}

constexpr double kOnsetTolerance = 0.020;

// The decoder gives the whole song at its own rate, and in time: the first
// kick starts at its second (the codec's delay is taken out by the encoder).
TEST(SoundtrackAnalysis, DecodesTheWholeSongInTime) {
  const platform::DecodedSound& sound = Soundtrack();
  ASSERT_EQ(sound.SampleRate, tools::kSampleRate);
  EXPECT_NEAR(static_cast<double>(sound.Samples.size()) / sound.SampleRate, tools::kSongSeconds, 0.1);
  const double kick = tools::KickSeconds().front();
  std::size_t at = static_cast<std::size_t>((kick - 0.05) * sound.SampleRate);
  while (at < sound.Samples.size() && std::fabs(sound.Samples[at]) < 0.25f) ++at;
  EXPECT_NEAR(static_cast<double>(at) / sound.SampleRate, kick, 0.002);
}

TEST(SoundtrackAnalysis, BeatGridIsTheShowsTempoFromZero) {
  const TAnalysis& analysis = SoundtrackAnalysis();
  ASSERT_TRUE(analysis.grid_found);
  EXPECT_NEAR(analysis.grid.bpm, tools::kBeatsPerMinute, 0.1);
  EXPECT_NEAR(analysis.grid.first_beat, 0.0, 0.010);
}

// Recall: the kicks that have an onset within 20 ms. Precision against the
// kicks alone is printed but not bounded: hats, snares, bass and melody start
// notes between the kicks and in the sections without them, and those are
// onsets too. What is bounded is precision against the score: every note of
// every voice starts on a sixteenth (tools/synth.cpp; its echoes repeat them
// three sixteenths later), so an onset more than 20 ms from any sixteenth is
// a false one. Onsets placed at random would be that close to one 40 ms in
// every 125, about a third of them.
TEST(SoundtrackAnalysis, FindsTheKickDrumsHitsAndLittleElse) {
  const TAnalysis& analysis = SoundtrackAnalysis();
  const std::vector<double> kicks = tools::KickSeconds();
  ASSERT_FALSE(analysis.onsets.empty());
  std::size_t found = 0;
  for (double kick : kicks) found += Nearest(analysis.onsets, kick) <= kOnsetTolerance;
  std::size_t onKick = 0, onSixteenth = 0;
  const double sixteenth = tools::kSecondsPerBeat / 4.0;
  for (double onset : analysis.onsets) {
    onKick += Nearest(kicks, onset) <= kOnsetTolerance;
    onSixteenth += std::fabs(onset - std::round(onset / sixteenth) * sixteenth) <= kOnsetTolerance;
  }
  const double recall = static_cast<double>(found) / static_cast<double>(kicks.size());
  const double kickPrecision = static_cast<double>(onKick) / static_cast<double>(analysis.onsets.size());
  const double scorePrecision = static_cast<double>(onSixteenth) / static_cast<double>(analysis.onsets.size());
  std::printf("%zu kicks, %zu onsets: recall %.3f, precision %.3f against the kicks, %.3f against the score\n",
              kicks.size(), analysis.onsets.size(), recall, kickPrecision, scorePrecision);
  EXPECT_GE(recall, 0.9);
  EXPECT_GE(scorePrecision, 0.95);
}

TEST(SoundtrackAnalysis, EnvelopeFollowsTheSongsLoudness) {
  const TAnalysis& analysis = SoundtrackAnalysis();
  ASSERT_EQ(analysis.envelope_rate, 100.0);
  EXPECT_NEAR(static_cast<double>(analysis.envelope.size()), tools::kSongSeconds * 100.0, 10.0);
  EXPECT_EQ(*std::max_element(analysis.envelope.begin(), analysis.envelope.end()), 1.0f);
  EXPECT_GE(*std::min_element(analysis.envelope.begin(), analysis.envelope.end()), 0.0f);
  // The lone pad of the intro is quieter than the full band, and the song
  // ends in silence.
  const auto at = [&](double seconds) { return analysis.envelope[static_cast<std::size_t>(seconds * 100.0)]; };
  EXPECT_LT(at(0.5), at(tools::BarSeconds(tools::kMainBar) + 0.05));
  EXPECT_LT(analysis.envelope.back(), 0.01f);
}

}  // namespace
}  // namespace moxa::analysis
