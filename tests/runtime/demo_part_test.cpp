/*
 * Drives a TDemoPart through its calls and checks the state it keeps between them: the time since
 * its first render, its own context and the latest sync value.
 */
#include "runtime/demo_part.h"

#include <gtest/gtest.h>

#include <vector>

namespace moxa::runtime {
namespace {

struct LocalTimeCase {
  const char* name;
  std::vector<double> renderTimes;
  std::vector<double> localTimes;  // after each Render
  double firstRenderTime;          // at the end
};

// Local time is the render time minus the first nonzero one: renders at 0, 1.6 and 12 give 0, 0
// and 12 - 1.6 = 10.4.
TEST(TDemoPartTest, LocalTimeCountsFromTheFirstRender) {
  const std::vector<LocalTimeCase> cases = {
      {"first render at 250", {250.0, 310.0}, {0.0, 60.0}, 250.0},
      {"a first render at 0 is not remembered", {0.0, 1.6, 12.0}, {0.0, 0.0, 10.4}, 1.6},
      {"shown again later: no restart", {100.0, 150.0, 199.0, 500.0, 600.0}, {0.0, 50.0, 99.0, 400.0, 500.0},
       100.0},
  };
  for (const LocalTimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One part takes all of a case's renders, since the first render time must carry over, and no
    // other case's.
    TDemoPart part;
    for (size_t i = 0; i < c.renderTimes.size(); ++i) {
      part.Render(0x4100, 1.6f, c.renderTimes[i]);
      EXPECT_DOUBLE_EQ(part.LocalTime, c.localTimes[i]) << "render " << i;
    }
    EXPECT_DOUBLE_EQ(part.FirstRenderTime, c.firstRenderTime);
  }
}

TEST(TDemoPartTest, SetupCopiesTheContextAndSyncValueKeepsTheLast) {
  TDemoPart part;
  EXPECT_EQ(part.SyncValue, 0.0f);
  TDemoContext context;
  // Made-up addresses, here only compared and never followed.
  context.Device = reinterpret_cast<gr::TgrOpengl*>(0x10);
  context.Canvas = reinterpret_cast<gr::TgrCanvas*>(0x20);
  part.Setup(context, nullptr);
  context.Device = nullptr;  // the part keeps its own copy
  EXPECT_EQ(part.Context.Device, reinterpret_cast<gr::TgrOpengl*>(0x10));
  EXPECT_EQ(part.Context.Canvas, reinterpret_cast<gr::TgrCanvas*>(0x20));
  for (float value : {3.0f, -1.5f, 42.0f}) part.SetSyncValue(value);
  EXPECT_EQ(part.SyncValue, 42.0f);
}

}  // namespace
}  // namespace moxa::runtime
