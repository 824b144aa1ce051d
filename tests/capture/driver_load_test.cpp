// Start-up loads the GL driver once: listing the framebuffer configurations
// on a display connection of its own used to unload the driver when that
// connection closed, and the window's context loaded it again. The dynamic
// loader's trace (LD_DEBUG=files) shows each module's initialisation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/capture/run_demo.h"

namespace moxa::capture_test {
namespace {

TEST(StartUpTest, TheGLDriverIsInitialisedOnce) {
  const std::string dir = testing::MakeTempDirectory("driver-once");
  const TDemoRun run = RunDemo({"--capture", dir, "--to", "0.01"}, {"LD_DEBUG=files"});
  ASSERT_EQ(run.Status, 0) << run.Output;
  std::istringstream lines(run.Output);
  int driverInits = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find("calling init:") != std::string::npos && line.find("_dri.so") != std::string::npos) ++driverInits;
  EXPECT_EQ(driverInits, 1) << run.Output.substr(0, 4000);
}

}  // namespace
}  // namespace moxa::capture_test
