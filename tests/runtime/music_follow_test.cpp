// The counter clock following the music: a scripted counter at 1 MHz with
// frames of 1/60 s, and a scripted music position per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "runtime/timing.h"
#include "tests/support/fakes.h"

namespace moxa::runtime {
namespace {

using testing::FakeAudio;
using testing::FakeCounter;

constexpr int64_t kFrequency = 1000000;
constexpr int64_t kFrameTicks = 16667;
constexpr double kOneFrameAt60Hz = 0.017;  // seconds

uint32_t Bytes(double seconds) { return seconds <= 0.0 ? 0u : static_cast<uint32_t>(std::floor(seconds * 44100.0)) * 4u; }

// The clock on the counter, primed at its first reading and reset, then
// following the fake's music stream.
void StartFollowing(TTiming& clock) {
  clock.SetUseCounter(true);
  clock.SetAudioStream(FakeAudio::kStream);
  clock.Advance();
  clock.Reset();
  clock.SetFollowAudio(true);
}

struct TRun {
  std::vector<double> times;   // demo time after each frame, seconds
  std::vector<double> music;   // music position at each frame, seconds
  std::vector<std::string> debug;
};

// The clock primed at counter 0, then `frames` frames of 1/60 s with the
// music at music(real seconds since the start).
TRun Play(int frames, const std::function<double(double)>& music,
          const std::function<bool(double)>& playing = [](double) { return true; }) {
  std::vector<int64_t> readings;
  std::vector<uint32_t> positions;
  TRun run;
  for (int i = 0; i <= frames; ++i) {
    readings.push_back(i * kFrameTicks);
    const double seconds = static_cast<double>(i * kFrameTicks) / kFrequency;
    if (i > 0) {
      positions.push_back(Bytes(music(seconds)));
      run.music.push_back(positions.back() / 176400.0);
    }
  }
  FakeCounter counter(kFrequency, readings);
  FakeAudio audio(positions);
  platform::DebugSink previous = platform::SetDebugSink([&](std::string_view line) {
    if (line.rfind("Music ", 0) == 0) run.debug.emplace_back(line);
  });
  TTiming clock(counter, audio);
  StartFollowing(clock);
  for (int i = 0; i < frames; ++i) {
    audio.PlayingNow = playing(static_cast<double>((i + 1) * kFrameTicks) / kFrequency);
    clock.Advance();
    run.times.push_back(clock.Time() / 100.0);
  }
  platform::SetDebugSink(previous);
  return run;
}

// Whatever the music does, demo time never goes back, and after the first
// second the clock is within one frame at 60 Hz of what the listener hears.
TEST(MusicFollowTest, ClockStaysWithinAFrameOfTheMusicAndNeverGoesBack) {
  struct Case {
    std::string name;
    std::function<double(double)> music;
  };
  const std::vector<Case> cases = {
      {"music in step", [](double t) { return t; }},
      // SDL's dummy driver hands out 46 ms buffers every 46 ms of its own count.
      {"device 1.5 % fast", [](double t) { return t * 1.015; }},
      {"device 3 % slow", [](double t) { return t * 0.97; }},
      {"heard 40 ms late (device latency at the start)", [](double t) { return std::max(0.0, t - 0.04); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = Play(90 * 60, c.music);
    double previous = 0.0;
    for (size_t i = 0; i < run.times.size(); ++i) {
      ASSERT_GE(run.times[i], previous) << "frame " << i;
      previous = run.times[i];
      if (i < 60) continue;
      ASSERT_LE(std::abs(run.music[i] - run.times[i]), kOneFrameAt60Hz) << "frame " << i;
    }
  }
}

// A starved audio thread: the heard position stands still for a while, then
// comes in steps of a 46 ms buffer. The clock waits for it (never back) and
// keeps up when it comes, within a frame at every frame.
TEST(MusicFollowTest, StalledMusicHoldsTheClockWithoutGoingBack) {
  const auto starved = [](double t) {
    if (t < 3.0) return t;
    if (t < 3.5) return 3.0;                             // no sound for half a second
    if (t < 6.0) return 3.0 + std::floor((t - 3.5) / 0.0464) * 0.0464;  // then buffer by buffer
    return t - 0.5;
  };
  const TRun run = Play(10 * 60, starved);
  for (size_t i = 1; i < run.times.size(); ++i) {
    ASSERT_GE(run.times[i], run.times[i - 1]) << "frame " << i;
    ASSERT_LE(std::abs(run.music[i] - run.times[i]), kOneFrameAt60Hz) << "frame " << i;
  }
}

// A seek or a resume 2 s into the run, then the music standing at its new
// place for 40 ms (until the device's first buffer from there) before it
// plays on. No frame after the jump repeats the one before it (the clock does
// not hold for the music's start), demo time never goes back, and a second
// later the clock is within a frame of what the listener hears.
TEST(MusicFollowTest, AfterASeekOrAResumeTheNextFrameComesAtOnce) {
  constexpr int kJumpFrame = 120;
  constexpr int kFrames = 5 * 60;
  constexpr double kDeviceWait = 0.04;
  struct Case {
    std::string name;
    double pause;        // counter seconds that pass at the jump
    double musicThere;   // where the music stands after the jump, seconds
    std::function<void(TTiming&)> jump;
  };
  const std::vector<Case> cases = {
      {"seek to 30 s", 0.0, 30.0, [](TTiming& clock) { clock.SeekFrame(30 * 60, 100.0 / 60.0); }},
      // A paused clock stands still (the frame loop does not advance it) and
      // the music is put back where the clock stands.
      {"resume after 5 s of pause", 5.0, 2.0, [](TTiming& clock) { clock.Resynchronize(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ticks = [](double seconds) { return static_cast<int64_t>(std::llround(seconds * kFrequency)); };
    const int64_t pauseTicks = ticks(c.pause);
    std::vector<int64_t> readings = {0};
    std::vector<uint32_t> positions;
    std::vector<double> music;
    for (int i = 1; i <= kFrames; ++i) {
      if (i == kJumpFrame + 1) readings.push_back(kJumpFrame * kFrameTicks + pauseTicks);  // read by the jump
      const double real = static_cast<double>(i * kFrameTicks) / kFrequency;
      const double since = real - static_cast<double>(kJumpFrame * kFrameTicks) / kFrequency;
      readings.push_back(i * kFrameTicks + (i > kJumpFrame ? pauseTicks : 0));
      positions.push_back(Bytes(i <= kJumpFrame ? real : c.musicThere + std::max(0.0, since - kDeviceWait)));
      music.push_back(positions.back() / 176400.0);
    }
    FakeCounter counter(kFrequency, readings);
    FakeAudio audio(positions);
    audio.PlayingNow = true;
    TTiming clock(counter, audio);
    StartFollowing(clock);
    double previous = 0.0;
    for (int i = 1; i <= kFrames; ++i) {
      if (i == kJumpFrame + 1) {
        c.jump(clock);
        previous = clock.Time() / 100.0;  // the frame the jump lands on
      }
      clock.Advance();
      const double time = clock.Time() / 100.0;
      ASSERT_GE(time, previous) << "frame " << i;
      if (i > kJumpFrame) {
        ASSERT_GT(time - previous, 0.5 / 60.0) << "frame " << i << " repeats the one before";
      }
      if (i > kJumpFrame + 60) {
        ASSERT_LE(std::abs(music[i - 1] - time), kOneFrameAt60Hz) << "frame " << i;
      }
      previous = time;
    }
  }
}

// On a loaded machine: frames of 40 ms and a dummy device 6 % slow (its
// thread wakes late for every buffer). After a seek the music's late start
// is taken in gently, but the clock then keeps within 8 ms of the music, as
// it does away from seeks: the gentle catching up after the start, outrun
// by the slow device, does not leave the clock a frame ahead for good.
TEST(MusicFollowTest, AfterASeekASlowDeviceIsFollowedAsClosely) {
  constexpr int64_t kSlowFrameTicks = 40000;
  constexpr int kJumpFrame = 50;
  constexpr int kFrames = 250;
  constexpr double kDeviceWait = 0.04;
  constexpr double kPace = 0.94;
  std::vector<int64_t> readings = {0};
  std::vector<uint32_t> positions;
  std::vector<double> music;
  const double jumpedAt = static_cast<double>(kJumpFrame * kSlowFrameTicks) / kFrequency;
  for (int i = 1; i <= kFrames; ++i) {
    if (i == kJumpFrame + 1) readings.push_back(kJumpFrame * kSlowFrameTicks);  // read by the seek
    const double real = static_cast<double>(i * kSlowFrameTicks) / kFrequency;
    readings.push_back(i * kSlowFrameTicks);
    const double since = real - jumpedAt;
    positions.push_back(Bytes(i <= kJumpFrame ? real * kPace : 30.0 + std::max(0.0, since - kDeviceWait) * kPace));
    music.push_back(positions.back() / 176400.0);
  }
  FakeCounter counter(kFrequency, readings);
  FakeAudio audio(positions);
  audio.PlayingNow = true;
  TTiming clock(counter, audio);
  StartFollowing(clock);
  for (int i = 1; i <= kFrames; ++i) {
    if (i == kJumpFrame + 1) clock.SeekFrame(30 * 60, 100.0 / 60.0);
    clock.Advance();
    // A second after the start and after the seek.
    if ((i > 25 && i <= kJumpFrame) || i > kJumpFrame + 25) {
      ASSERT_LE(std::abs(music[i - 1] - clock.Time() / 100.0), 0.008 + 1e-4) << "frame " << i;
    }
  }
}

// Small differences are taken in gently: a device 1.5 % fast changes no
// frame by more than a millisecond.
TEST(MusicFollowTest, SmallDriftChangesThePaceGently) {
  const TRun run = Play(20 * 60, [](double t) { return t * 1.015; });
  const double frame = static_cast<double>(kFrameTicks) / kFrequency;
  for (size_t i = 60; i < run.times.size(); ++i)
    ASSERT_NEAR(run.times[i] - run.times[i - 1], frame, 0.001) << "frame " << i;
}

// Without playing music (muted, no device, played out) the clock is the counter's.
TEST(MusicFollowTest, WithoutPlayingMusicTheCounterAloneCounts) {
  const TRun run = Play(120, [](double t) { return t * 2.0; }, [](double) { return false; });
  EXPECT_NEAR(run.times.back(), 120.0 * kFrameTicks / kFrequency, 1e-6);  // float deltas summed
  EXPECT_TRUE(run.debug.empty());
}

// Once per second of counter time: the music position, the demo time and
// their difference, so anyone can check the two stay together.
TEST(MusicFollowTest, DebugLineOncePerSecondWithMusicClockAndDrift) {
  const TRun run = Play(3 * 60 + 30, [](double t) { return t; });
  ASSERT_EQ(run.debug.size(), 4u);  // at 0, 1, 2 and 3 s
  double music = 0, clock = 0, drift = 0;
  ASSERT_EQ(std::sscanf(run.debug[2].c_str(), "Music %lf s, clock %lf s, drift %lf ms", &music, &clock, &drift), 3)
      << run.debug[2];
  EXPECT_NEAR(music, 2.0, 0.02);
  EXPECT_NEAR(clock, 2.0, 0.02);
  EXPECT_NEAR(drift, (music - clock) * 1000.0, 1.0);
}

// Played out at 2 s: the clock runs on with the counter alone, and the line
// goes on showing the music standing at its end.
TEST(MusicFollowTest, AfterTheMusicEndsTheCounterRunsOnAndTheLineGoesOn) {
  const TRun run = Play(4 * 60 + 30, [](double t) { return std::min(t, 2.0); }, [](double t) { return t < 2.0; });
  EXPECT_NEAR(run.times.back(), 4.5, 0.02);
  ASSERT_EQ(run.debug.size(), 5u);
  double music = 0, clock = 0, drift = 0;
  ASSERT_EQ(std::sscanf(run.debug[4].c_str(), "Music %lf s, clock %lf s, drift %lf ms", &music, &clock, &drift), 3);
  EXPECT_NEAR(music, 2.0, 0.001);
  EXPECT_NEAR(drift, -2000.0, 25.0);
}

}  // namespace
}  // namespace moxa::runtime
