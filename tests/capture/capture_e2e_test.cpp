// The real program in capture mode, on a private Xvfb, with the real data
// (MOXA_DATA_DIR): same frames on every run and for every start, the frames
// show what the sync script says, and the video and error paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "tests/capture/run_demo.h"

namespace moxa::capture_test {
namespace {

namespace fs = std::filesystem;
using capture::FrameFileName;

fs::path Folder(const std::string& name) { return testing::MakeTempDirectory(name); }

std::string Describe(const TDemoRun& run) { return "exit " + std::to_string(run.Status) + ", output:\n" + run.Output; }

// 10 to 12 s holds the dot stepping on the beat over the first picture and its
// flower overlay; 20 frames per second keeps the runs short. The same fps in
// every run, since the show's history (the dot's steps) follows the frames.
class CaptureRangeTest : public ::testing::Test {
 protected:
  static constexpr const char* kFps = "20";
};

TEST_F(CaptureRangeTest, TwoRunsOfTheSameRangeGiveIdenticalFiles) {
  std::vector<std::vector<fs::path>> runs;
  for (int i = 0; i < 2; ++i) {
    const fs::path dir = Folder("same-range");
    const TDemoRun run = RunDemo({"--capture", dir.string(), "--fps", kFps, "--from", "10", "--to", "12"});
    ASSERT_EQ(run.Status, 0) << Describe(run);
    runs.push_back(FrameFiles(dir));
  }
  ASSERT_EQ(runs[0].size(), 40u);
  ASSERT_EQ(runs[1].size(), 40u);
  size_t differentFromFirst = 0;
  for (size_t k = 0; k < 40; ++k) {
    EXPECT_EQ(runs[0][k].filename(), FrameFileName(static_cast<int64_t>(k)));
    EXPECT_EQ(FileBytes(runs[0][k]), FileBytes(runs[1][k])) << runs[0][k].filename();
    if (FileBytes(runs[0][k]) != FileBytes(runs[0][0])) ++differentFromFirst;
  }
  // The range moves (the dot steps), so equal files are not equal by accident.
  EXPECT_GT(differentFromFirst, 0u);
}

TEST_F(CaptureRangeTest, LateStartGivesTheSameFramesAsACaptureFromZero) {
  const fs::path late = Folder("from-10");
  const fs::path full = Folder("from-0");
  TDemoRun run = RunDemo({"--capture", late.string(), "--fps", kFps, "--from", "10", "--to", "12"});
  ASSERT_EQ(run.Status, 0) << Describe(run);
  run = RunDemo({"--capture", full.string(), "--fps", kFps, "--to", "12"});
  ASSERT_EQ(run.Status, 0) << Describe(run);
  const std::vector<fs::path> lateFiles = FrameFiles(late);
  ASSERT_EQ(lateFiles.size(), 40u);
  ASSERT_EQ(FrameFiles(full).size(), 240u);
  // File k from 10 s is file 10 x 20 + k from 0.
  for (size_t k = 0; k < lateFiles.size(); ++k)
    EXPECT_EQ(FileBytes(lateFiles[k]), FileBytes(full / FrameFileName(200 + static_cast<int64_t>(k))))
        << lateFiles[k].filename();
}

TEST(CaptureVideoTest, VideoHasTheFramesAndTheSoundtrack) {
  const fs::path video = Folder("video") / "show part.mp4";
  const TDemoRun run = RunDemo({"--video", video.string(), "--from", "5", "--to", "6"});
  ASSERT_EQ(run.Status, 0) << Describe(run);
  const std::string streams = testing::RunTool(
      {"ffprobe", "-v", "error", "-count_frames", "-show_entries",
       "stream=codec_type,codec_name,width,height,pix_fmt,nb_read_frames", "-of", "csv=p=0", video.string()},
      {}, 60.0);
  EXPECT_NE(streams.find("h264,video,640,480,yuv420p,60"), std::string::npos) << streams;
  EXPECT_NE(streams.find("aac,audio"), std::string::npos) << streams;
}

TEST(CaptureVideoTest, WithoutFfmpegOneLineAndStatusTwo) {
  const fs::path empty = Folder("no-ffmpeg");
  const TDemoRun run = RunDemo({"--video", (empty / "x.mp4").string()}, {"PATH=" + empty.string()});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Output, "moxa-demo: --video needs ffmpeg, which was not found on PATH\n");
  EXPECT_FALSE(fs::exists(empty / "x.mp4"));
}

// ffmpeg is started with the caller's environment, not with what the program
// set for itself (an empty compose table for its own input method).
TEST(CaptureVideoTest, FfmpegGetsTheCallersEnvironment) {
  struct Case {
    std::string setting;  // NAME=VALUE sets, NAME removes
    std::string seen;
  };
  for (const Case& c : std::vector<Case>{{"XCOMPOSEFILE=/caller/Compose", "/caller/Compose"}, {"XCOMPOSEFILE", "unset"}}) {
    SCOPED_TRACE(c.setting);
    const fs::path folder = Folder("env-ffmpeg");
    const fs::path seen = folder / "seen.txt";
    {
      std::ofstream script(folder / "ffmpeg");
      script << "#!/bin/sh\nprintf '%s' \"${XCOMPOSEFILE-unset}\" > \"$MOXA_TEST_SEEN\"\nexec cat > /dev/null\n";
    }
    fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const TDemoRun run = RunDemo({"--video", (folder / "x.mp4").string(), "--fps", "10", "--to", "0.1"},
                                 {c.setting, "MOXA_TEST_SEEN=" + seen.string(),
                                  "PATH=" + folder.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
    EXPECT_EQ(run.Status, 0) << Describe(run);
    const std::vector<uint8_t> bytes = FileBytes(seen);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.seen);
  }
}

TEST(CaptureVideoTest, BadCaptureOptionsAreCommandLineErrors) {
  const TDemoRun run = RunDemo({"--capture", Folder("bad").string(), "--fps", "0"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Output.find("--fps needs a whole number from 1 to 1000, not '0'"), std::string::npos) << run.Output;
}

}  // namespace
}  // namespace moxa::capture_test
