// The limiter for window systems without swap control, on a scripted counter
// (1 tick = 1 microsecond) with the sleeps recorded instead of slept.
#include "runtime/frame_pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace moxa::runtime {
namespace {

using testing::FakeCounter;

TEST(FramePacerTest, EachFrameLastsAtLeastOneRefreshUnlessSwapControlPacesTheLoop) {
  struct Case {
    std::string name;
    bool on;
    int refreshRate;
    std::vector<int64_t> readings;  // what Wait reads, in order
    std::vector<double> sleeps;     // seconds
  };
  const std::vector<Case> cases = {
      // Swap interval 1 set: the swap waits, the pacer never reads or sleeps.
      {"swap control", false, 60, {}, {}},
      // 60 Hz, frames drawn in 5 ms: the first Wait only starts the beat,
      // then each sleeps the rest of 16.666 ms from the last Wait's end.
      {"fast frames at 60 Hz", true, 60, {1000, 6000, 17666, 22666, 34332}, {0.011666, 0.011666}},
      // The window system knows no rate: 60 Hz.
      {"unknown refresh rate", true, 0, {0, 1000, 16666}, {0.015666}},
      {"75 Hz", true, 75, {0, 1000, 13333}, {0.012333}},
      // A frame slower than a refresh is not held back, and the next is
      // measured from its end.
      {"slow frame", true, 60, {0, 20000, 21000, 36666}, {0.015666}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    FakeCounter counter(1000000, c.readings, &log);
    std::vector<double> sleeps;
    TFramePacer pacer(counter, [&](double seconds) { sleeps.push_back(seconds); });
    pacer.Configure(c.on, c.refreshRate);
    const size_t waits = c.readings.size() - c.sleeps.size();
    for (size_t i = 0; i < (c.on ? waits : 3); ++i) pacer.Wait();
    ASSERT_EQ(sleeps.size(), c.sleeps.size());
    for (size_t i = 0; i < sleeps.size(); ++i) EXPECT_NEAR(sleeps[i], c.sleeps[i], 2e-6) << "sleep " << i;
    EXPECT_EQ(log.size(), c.readings.size());  // every scripted reading used, none more
  }
}

}  // namespace
}  // namespace moxa::runtime
