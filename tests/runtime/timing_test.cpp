#include "runtime/timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug.h"
#include "tests/support/fakes.h"

namespace moxa::runtime {
namespace {

using testing::FakeAudio;
using testing::FakeCounter;

enum class Source { Counter, Stream, FixedStep };

struct ClockCase {
  const char* name;
  Source source;
  int64_t frequency;
  std::vector<int64_t> counterReadings;
  std::vector<uint32_t> streamPositions;  // one per position read; the last repeats
  std::string operations;                 // 'A' Advance, 'R' Reset
  std::vector<double> timeAfterEach;      // Time() after each operation
  float finalDelta;                       // Delta() at the end
  std::vector<std::string> debugLines;
};

const std::vector<ClockCase>& Cases() {
  static const std::vector<ClockCase> cases = {
      {"priming leaves time 0 and the interval between the last two advances", Source::Counter, 1000,
       {5000, 5020, 5036}, {}, "AAAR", {500.0, 502.0, 503.6, 0.0}, 1.6f,
       {"5000, 0, 5000", "5020, 5000, 20", "5036, 5020, 16"}},
      {"a counter going backwards is not corrected", Source::Counter, 1000, {1000, 400}, {}, "AA",
       {100.0, 40.0}, -60.0f, {"1000, 0, 1000", "400, 1000, -600"}},
      {"reset between two advances does not shorten the next delta", Source::Counter, 100, {100, 300}, {},
       "ARA", {100.0, 0.0, 200.0}, 200.0f, {"100, 0, 100", "300, 100, 200"}},
      {"stream: delta from the first read, total from the second", Source::Stream, 1000, {},
       {176400, 352800, 529200, 529200}, "AA", {200.0, 300.0}, 200.0f, {}},
      {"stream whose position stands still: time stands still", Source::Stream, 1000, {}, {88200}, "AAA",
       {50.0, 50.0, 50.0}, 0.0f, {}},
      {"fixed step ignores the counter; priming as with the counter", Source::FixedStep, 1000,
       {5, 900, 901, 5000}, {}, "AAARAA", {2.5, 5.0, 7.5, 0.0, 2.5, 5.0}, 2.5f, {}},
  };
  return cases;
}

TEST(TTimingTest, SourcesAdvanceResetAndDebugText) {
  for (const ClockCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> debug;
    platform::DebugSink previous =
        platform::SetDebugSink([&](std::string_view line) { debug.emplace_back(line); });
    FakeCounter counter(c.frequency, c.counterReadings);
    FakeAudio audio(c.streamPositions);
    TTiming clock(counter, audio);
    if (c.source != Source::Stream) clock.SetUseCounter(true);
    if (c.source == Source::FixedStep) clock.SetFixedStep(2.5);
    clock.SetAudioStream(7);
    for (size_t i = 0; i < c.operations.size(); ++i) {
      if (c.operations[i] == 'A') clock.Advance();
      if (c.operations[i] == 'R') clock.Reset();
      EXPECT_NEAR(clock.Time(), c.timeAfterEach[i], 1e-4) << "after operation " << i;
    }
    EXPECT_NEAR(clock.Delta(), c.finalDelta, 1e-4);
    EXPECT_EQ(debug, c.debugLines);
    if (!c.debugLines.empty()) {
      EXPECT_EQ(clock.DebugText(), c.debugLines.back());
    }
    platform::SetDebugSink(previous);
  }
}

// Two fixed-step runs agree frame for frame, whatever the counter does.
TEST(TTimingTest, FixedStepFramesAreExactMultiples) {
  FakeAudio audio;
  FakeCounter fast(1000, {1, 2, 3});
  FakeCounter slow(1000, {100000, 900000, 2000000});
  TTiming a(fast, audio), b(slow, audio);
  for (TTiming* clock : {&a, &b}) {
    clock->SetUseCounter(true);
    clock->SetFixedStep(100.0 / 60.0);
    clock->Advance();
    clock->Advance();
    clock->Advance();
    clock->Reset();
  }
  for (int frame = 0; frame < 600; ++frame) {
    ASSERT_EQ(a.Time(), b.Time());
    a.Advance();
    b.Advance();
  }
  EXPECT_NEAR(a.Time(), 1000.0, 1e-9);  // 600 frames at 60 per second: 10 s
}

// A seek puts the clock on a frame of a fixed-step run: the frame's time to
// the last bit as that run computes it, and the step as delta; the next
// Advance goes on with the clock's own source from the moment of the seek.
TEST(TTimingTest, SeekFrameReadsAsTheFixedStepRunAndGoesOnFromThere) {
  const double step = 100.0 / 60.0;
  FakeAudio audio;
  FakeCounter fixedCounter(1000, {1, 2, 3});
  TTiming run(fixedCounter, audio);
  run.SetUseCounter(true);
  run.SetFixedStep(step);
  run.Advance();
  run.Advance();
  run.Reset();
  std::vector<double> times;
  for (int frame = 0; frame <= 5401; ++frame, run.Advance()) times.push_back(run.Time());

  for (const bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "fixed step" : "counter");
    // Counter at 1000 ticks per second; the seek reads it at 7000, the next Advance at 7020.
    FakeCounter counter(1000, {1000, 2000, 2016, 7000, 7020});
    TTiming clock(counter, audio);
    clock.SetUseCounter(true);
    if (fixed) clock.SetFixedStep(step);
    clock.Advance();
    clock.Advance();
    clock.Reset();
    for (const int64_t frame : {601, 3, 5401, 0, 4801}) {
      SCOPED_TRACE(frame);
      clock.SeekFrame(frame, step);
      EXPECT_EQ(clock.Time(), times[static_cast<size_t>(frame)]);
      EXPECT_EQ(clock.Time(), TTiming::FrameTime(frame, step));
      EXPECT_FLOAT_EQ(clock.Delta(), static_cast<float>(step));
    }
    clock.Advance();
    if (fixed)
      EXPECT_EQ(clock.Time(), times[4802]);
    else
      EXPECT_NEAR(clock.Time(), times[4801] + 2.0, 1e-4) << "20 ms after the seek's reading";
  }
}

}  // namespace
}  // namespace moxa::runtime
