// The analysis of the show's own soundtrack, decoded as dev mode decodes it,
// against what the tools that made it know: 120 BPM, beats every half second
// from 0, and every hit of the kick drum; and of music made for the tests,
// stored in several ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "platform/sound_decoder.h"
#include "test_music.h"
#include "tools/mp3_encoder.h"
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

// An ID3v2.3 tag of `bytes` in all holding a cover picture of noise, or
// nothing for 0.
std::vector<uint8_t> Id3Tag(std::size_t bytes) {
  if (bytes == 0) return {};
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  const std::size_t body = bytes - 10;
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<uint8_t>((body >> shift) & 0x7f));
  const std::size_t frame = body - 10;
  tag.insert(tag.end(), {'A', 'P', 'I', 'C'});
  for (int shift = 24; shift >= 0; shift -= 8) tag.push_back(static_cast<uint8_t>((frame >> shift) & 0xff));
  tag.insert(tag.end(), {0, 0});
  const char header[] = "\0image/jpeg\0\3\0";
  tag.insert(tag.end(), header, header + sizeof header - 1);
  uint32_t state = 99u;
  while (tag.size() < bytes) {
    state = state * 1664525u + 1013904223u;
    tag.push_back(static_cast<uint8_t>(state >> 24));
  }
  return tag;
}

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
  EXPECT_NEAR(analysis.grid.bpm, tools::kBeatsPerMinute, 0.005);  // 120.00 as shown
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

// Each value is its hundredth's RMS, the loudest 1: worked out here again
// from the decoded samples.
TEST(SoundtrackAnalysis, EnvelopeFollowsTheSongsLoudness) {
  const TAnalysis& analysis = SoundtrackAnalysis();
  const platform::DecodedSound& sound = Soundtrack();
  ASSERT_EQ(analysis.envelope_rate, 100.0);
  const std::size_t perValue = static_cast<std::size_t>(sound.SampleRate / 100);
  ASSERT_EQ(analysis.envelope.size(), (sound.Samples.size() + perValue - 1) / perValue);
  std::vector<double> rms;
  for (std::size_t first = 0; first < sound.Samples.size(); first += perValue) {
    const std::size_t end = std::min(sound.Samples.size(), first + perValue);
    double sum = 0.0;
    for (std::size_t n = first; n < end; ++n) sum += static_cast<double>(sound.Samples[n]) * sound.Samples[n];
    rms.push_back(std::sqrt(sum / static_cast<double>(end - first)));
  }
  const double loudest = *std::max_element(rms.begin(), rms.end());
  for (std::size_t i = 0; i < rms.size(); ++i) ASSERT_NEAR(analysis.envelope[i], rms[i] / loudest, 1e-4) << i;
  // The lone pad of the intro is quieter than the full band, and the song
  // ends in silence.
  const auto at = [&](double seconds) { return analysis.envelope[static_cast<std::size_t>(seconds * 100.0)]; };
  EXPECT_LT(at(0.5), at(tools::BarSeconds(tools::kMainBar) + 0.05));
  EXPECT_LT(analysis.envelope.back(), 0.01f);
}

// A tempo belongs to the music, not to how it is stored: the same piece as a
// stereo or a mono file, at 44.1, 48 or 22.05 kHz, at a constant or a
// variable bit rate, and behind a 1.4 MB tag (a cover picture, whose bytes
// may look like frame headers), decoded as dev mode decodes it, gives the
// same tempo and first beat: the true ones. So do the show's own first 12 s
// as the tools store them for the tests (build/test-sounds/): pad alone,
// then hats louder off the beat than on it, then a kick on every beat, whose
// beats are the kicks' and not the louder off-beats' (nor 80 BPM, every third
// eighth, which lands on kicks and off-beats alike).
TEST(SoundtrackAnalysis, TempoAndFirstBeatDoNotDependOnTheFilesStorage) {
  struct Case {
    std::string name;
    int rate;
    bool mono, vbr;
    std::size_t tagBytes;
    std::string testSound;  // a file of build/test-sounds/, or none for the piece made here
  };
  const std::vector<Case> cases = {
      {"stereo, 44.1 kHz", 44100, false, false, 0, ""},
      {"mono", 44100, true, false, 0, ""},
      {"48 kHz", 48000, false, false, 0, ""},
      {"22.05 kHz", 22050, false, false, 0, ""},
      {"variable bit rate", 44100, false, true, 0, ""},
      {"behind a large tag", 44100, false, false, 1400000, ""},
      {"the show's first 12 s, stereo, 44.1 kHz", 44100, false, false, 0, "44100-stereo"},
      {"the show's first 12 s, mono, 22.05 kHz", 22050, true, false, 0, "22050-mono"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool show = !c.testSound.empty();
    std::vector<uint8_t> file = Id3Tag(c.tagBytes);
    if (show) {
      std::ifstream stored(std::string(MOXA_BUILD_DIR) + "/test-sounds/" + c.testSound + ".mp3", std::ios::binary);
      file.insert(file.end(), std::istreambuf_iterator<char>(stored), std::istreambuf_iterator<char>());
      ASSERT_FALSE(file.empty()) << "no test sounds in " << MOXA_BUILD_DIR << "/test-sounds";
    } else {
      const testmusic::TPiece piece = testmusic::Make({"dense mix", testmusic::TStyle::kDenseMix, 96.5, 0.6, 20.0, c.rate});
      tools::Stereo stereo;
      stereo.rate = c.rate;
      stereo.left = piece.left;
      stereo.right = piece.right;
      tools::Mp3Settings settings;
      settings.Mono = c.mono;
      settings.Vbr = c.vbr;
      const std::vector<uint8_t> mp3 = tools::EncodeMp3(stereo, settings);
      file.insert(file.end(), mp3.begin(), mp3.end());
    }
    const platform::DecodedSound sound = platform::DecodeMp3(file.data(), file.size());
    ASSERT_EQ(sound.SampleRate, c.rate);
    const TAnalysis analysis = Analyse(sound.Samples.data(), sound.Samples.size(), sound.SampleRate);
    ASSERT_TRUE(analysis.grid_found);
    EXPECT_NEAR(analysis.grid.bpm, show ? tools::kBeatsPerMinute : 96.5, show ? 0.05 : 0.005);
    EXPECT_NEAR(analysis.grid.first_beat, show ? 0.0 : 0.6, 0.010);
  }
}

}  // namespace
}  // namespace moxa::analysis
