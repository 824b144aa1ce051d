// The soundtrack: its level, its beat against the sync script, and the
// encoded file as a decoder plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/mp3_encoder.h"
#include "tools/show_timing.h"
#include "tools/sync_script.h"
#include "tools/synth.h"

namespace moxa::tools {
namespace {

const Stereo& Song() {
  static const Stereo song = RenderSoundtrack();
  return song;
}

TEST(Soundtrack, LastsTheSongAndPeaksExactlyAtItsHeadroom) {
  const Stereo& song = Song();
  ASSERT_EQ(song.rate, kSampleRate);
  ASSERT_EQ(song.right.size(), song.left.size());
  EXPECT_NEAR(static_cast<double>(song.Frames()) / song.rate, kSongSeconds, 0.001);
  float peak = 0.0f;
  for (size_t i = 0; i < song.Frames(); ++i) {
    ASSERT_TRUE(std::isfinite(song.left[i]) && std::isfinite(song.right[i])) << "sample " << i;
    peak = std::max({peak, std::fabs(song.left[i]), std::fabs(song.right[i])});
  }
  EXPECT_NEAR(peak, kSoundtrackPeak, 1e-5f);
}

double Energy(const Stereo& song, double from_seconds, double to_seconds) {
  const size_t from = static_cast<size_t>(from_seconds * song.rate);
  const size_t to = static_cast<size_t>(to_seconds * song.rate);
  double sum = 0.0;
  for (size_t i = from; i < to && i < song.Frames(); ++i) sum += song.left[i] * song.left[i] + song.right[i] * song.right[i];
  return sum / static_cast<double>(to - from);
}

// Every step of the dot and every beat on which the veil clears must fall
// on a kick: a sharp rise in energy right at the dot's time.
TEST(Soundtrack, KicksLandOnTheSyncScriptsBeatDots) {
  const SyncScript script = MakeShowScript();
  std::vector<double> beats;
  for (const ScriptPart& part : script.parts) {
    if (part.name != "DOTS" && part.name != "fade") continue;
    for (int channel : part.channels) {
      for (const ScriptDot& dot : script.channels[channel - 1].dots) {
        // The veil's pulse clears it (value 0) on the beats of its section;
        // its ramps elsewhere are not beats.
        const bool pulse = part.name == "fade" && part.start == BarTime(kPulseBar) && dot.values[0] == 0;
        if (part.name == "DOTS" || pulse) beats.push_back(dot.frame / 100.0);
      }
    }
  }
  ASSERT_GE(beats.size(), 40u);
  for (double t : beats) {
    const double before = Energy(Song(), t - 0.035, t - 0.003);
    const double after = Energy(Song(), t, t + 0.03);
    EXPECT_GT(after, 3.0 * before) << "no kick at " << t << " s";
  }
}

// The kick drum's hits that the tools tell (the truth the soundtrack's
// analysis is measured against) are in the song: on beats, ascending, each a
// sharp rise in energy; the drop and the break, which have no kick, have none.
TEST(Soundtrack, KickSecondsAreWhereTheKickStrikes) {
  const std::vector<double> kicks = KickSeconds();
  ASSERT_GE(kicks.size(), 100u);
  EXPECT_TRUE(std::is_sorted(kicks.begin(), kicks.end()));
  for (double t : kicks) {
    EXPECT_NEAR(std::remainder(t, kSecondsPerBeat), 0.0, 1e-9) << t;
    const bool silentSection = (t >= BarSeconds(kBreakBar) && t < BarSeconds(kMainBar)) ||
                               (t >= BarSeconds(kDropBar) && t < BarSeconds(kPulseBar));
    EXPECT_FALSE(silentSection) << t;
    EXPECT_GT(Energy(Song(), t, t + 0.03), 3.0 * Energy(Song(), t - 0.035, t - 0.003)) << "no kick at " << t << " s";
  }
}

// The decoder's view: the encoded song must not clip after the encoder's
// small overshoot, must last the song and must keep its beat in time.
TEST(Soundtrack, EncodedFileDecodesWithoutClipping) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  const std::vector<uint8_t> mp3 = EncodeMp3(Song());
  ASSERT_GT(mp3.size(), 4u);
  EXPECT_EQ(mp3[0], 0xFF);
  EXPECT_EQ(mp3[1] & 0xE0, 0xE0);  // an MPEG frame, no tag in front

  const std::string dir = ::testing::TempDir();
  const std::string encoded = dir + "/moxa_song_test.mp3";
  const std::string decoded = dir + "/moxa_song_test.f32";
  {
    std::ofstream out(encoded, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
  }
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -i '" + encoded + "' -f f32le -acodec pcm_f32le '" +
                              decoded + "' < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(decoded, std::ios::binary);
  std::vector<float> samples;
  float sample = 0.0f;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  std::remove(encoded.c_str());
  std::remove(decoded.c_str());

  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  EXPECT_LT(peak, 0.98f);
  EXPECT_GT(peak, 0.5f);
  EXPECT_NEAR(static_cast<double>(samples.size()) / 2.0 / kSampleRate, kSongSeconds, 0.2);

  // The first kick (where the dot starts walking) sounds at its time in the
  // decoded file too: the codec's delay is taken out.
  const double kick = BarSeconds(kGrooveBar);
  size_t onset = static_cast<size_t>((kick - 0.05) * kSampleRate);
  while (onset < samples.size() / 2 && std::fabs(samples[2 * onset]) < 0.25f) ++onset;
  EXPECT_NEAR(static_cast<double>(onset) / kSampleRate, kick, 0.002);
}

}  // namespace
}  // namespace moxa::tools
