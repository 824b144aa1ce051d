// scripts/capture-parallel with two local jobs, and with a piece on another
// machine: the joined frames are the same files, byte for byte, as one
// process's capture of the same range.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/capture/run_demo.h"

namespace moxa::capture_test {
namespace {

namespace fs = std::filesystem;

// 10 to 12 s at 20 fps: the dot steps on the beat over the first picture and
// its overlay, so a piece that started without the show's history would differ.
// Two local jobs, then one piece on "another machine" (a stand-in for ssh that
// runs it here in a home folder of its own) and one here: the other machine's
// frames come back by rsync and nothing is left behind there.
TEST(SplitCaptureTest, PiecesJoinToTheFramesOfOneProcess) {
  const fs::path whole = testing::MakeTempDirectory("split-whole");
  const TDemoRun one = RunDemo({"--capture", whole.string(), "--fps", "20", "--from", "10", "--to", "12"});
  ASSERT_EQ(one.Status, 0) << one.Output;
  const std::vector<fs::path> expected = FrameFiles(whole);
  ASSERT_EQ(expected.size(), 40u);

  const fs::path remoteHome = testing::MakeTempDirectory("split-remote-home");
  const std::string fakeSsh = std::string(MOXA_SOURCE_DIR) + "/tests/capture/fake_ssh.sh";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"two local jobs", {"-j", "2"}},
      {"one job through ssh, one here", {"-j", "2", "--sshlogin", "1/box,1/:", "--ssh", fakeSsh}},
  };
  for (const auto& [name, jobs] : cases) {
    SCOPED_TRACE(name);
    const fs::path joined = testing::MakeTempDirectory("split-joined");
    std::vector<std::string> argv = {std::string(MOXA_SOURCE_DIR) + "/scripts/capture-parallel"};
    argv.insert(argv.end(), jobs.begin(), jobs.end());
    argv.insert(argv.end(), {"--demo", std::string(MOXA_BUILD_DIR) + "/moxa-demo", "--fps", "20", "--from", "10",
                             "--to", "12", "--capture", joined.string()});
    // Without SHELL, as under cron or some CI runners: parallel runs its jobs through it.
    const TDemoRun split = RunOnDisplay(argv, {"MOXA_FAKE_REMOTE_HOME=" + remoteHome.string(), "SHELL"});
    ASSERT_EQ(split.Status, 0) << split.Output;
    EXPECT_NE(split.Output.find("in 2 pieces"), std::string::npos) << split.Output;

    const std::vector<fs::path> got = FrameFiles(joined);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(got[i].filename(), expected[i].filename());
      EXPECT_TRUE(FileBytes(got[i]) == FileBytes(expected[i])) << got[i].filename();
    }
  }
  // The stand-in was used, and the other machine's job folder is gone.
  EXPECT_TRUE(fs::exists(remoteHome / "hosts"));
  EXPECT_TRUE(!fs::exists(remoteHome / ".parallel") || fs::is_empty(remoteHome / ".parallel"));
}

}  // namespace
}  // namespace moxa::capture_test
