// scripts/capture-parallel with two local jobs: the joined frames are the
// same files, byte for byte, as one process's capture of the same range.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture/run_demo.h"

namespace moxa::capture_test {
namespace {

namespace fs = std::filesystem;

// 10 to 12 s at 20 fps: the dot steps on the beat over the first picture and
// its overlay, so a piece that started without the show's history would differ.
TEST(SplitCaptureTest, TwoJobsJoinToTheFramesOfOneProcess) {
  const fs::path whole = testing::MakeTempDirectory("split-whole");
  const TDemoRun one = RunDemo({"--capture", whole.string(), "--fps", "20", "--from", "10", "--to", "12"});
  ASSERT_EQ(one.Status, 0) << one.Output;

  const fs::path joined = testing::MakeTempDirectory("split-joined");
  const TDemoRun split = RunOnDisplay({std::string(MOXA_SOURCE_DIR) + "/scripts/capture-parallel", "-j", "2", "--demo",
                                       std::string(MOXA_BUILD_DIR) + "/moxa-demo", "--fps", "20", "--from", "10",
                                       "--to", "12", "--capture", joined.string()});
  ASSERT_EQ(split.Status, 0) << split.Output;
  EXPECT_NE(split.Output.find("in 2 pieces"), std::string::npos) << split.Output;

  const std::vector<fs::path> expected = FrameFiles(whole), got = FrameFiles(joined);
  ASSERT_EQ(expected.size(), 40u);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].filename(), expected[i].filename());
    EXPECT_TRUE(FileBytes(got[i]) == FileBytes(expected[i])) << got[i].filename();
  }
}

}  // namespace
}  // namespace moxa::capture_test
