// Capture options as the command line hands them over, and the frame schedule
// that decides which show frames become which files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "sync/demo_sync.h"

namespace moxa::capture {
namespace {

// Options go in the order listed, as on a command line, so in a case that expects an error the
// first wrong value decides which message is seen.
struct OptionCase {
  std::vector<std::pair<std::string, std::string>> Options;
  std::string Error;  // substring of the first error; empty: accepted
};

class CaptureOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CaptureOptionsTest, AcceptsOrNamesTheProblem) {
  const OptionCase& test = GetParam();
  TCaptureOptions options;
  std::string error;
  // Stops at the first refused value, because the next accepted one would overwrite the message
  // with an empty string.
  for (const auto& [name, value] : test.Options) {
    ASSERT_TRUE(IsCaptureOption(name)) << name;
    error = SetCaptureOption(options, name, value);
    if (!error.empty()) break;
  }
  // Rules about the set as a whole, such as a missing output, can only be judged after the last
  // option. They are asked only when each value passed, so an earlier message is kept.
  if (error.empty()) error = ValidateCaptureOptions(options);
  // Accepted cases need their own comparison: find("") succeeds at position 0 of any string, so
  // the substring test would let an unexpected error pass.
  if (test.Error.empty())
    EXPECT_EQ(error, "");
  else
    EXPECT_NE(error.find(test.Error), std::string::npos) << "got: " << error;
}

// Many rows sit on a limit: 0 and 1001 lie just outside the frame rates, 63 just below the
// smallest side, while 64x8192 takes both ends of the size range. "nan" matters because it
// compares false with everything, so a check that only rejects too small or too large would accept
// it.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureOptionsTest,
    ::testing::Values(
        OptionCase{{{"--capture", "out"}}, ""},
        OptionCase{{{"--capture", "out"}, {"--fps", "25"}, {"--from", "10"}, {"--to", "12.5"}}, ""},
        OptionCase{{{"--contact-sheet", "sheet.png"}, {"--from", "0.5"}}, ""},
        OptionCase{{{"--capture", "out"}, {"--fps", "0"}}, "--fps needs a whole number"},
        OptionCase{{{"--capture", "out"}, {"--fps", "1001"}}, "--fps needs a whole number"},
        OptionCase{{{"--capture", "out"}, {"--fps", "30x"}}, "'30x'"},
        OptionCase{{{"--capture", "out"}, {"--from", "-1"}}, "--from needs a time in seconds"},
        OptionCase{{{"--capture", "out"}, {"--to", "nan"}}, "--to needs a time in seconds"},
        OptionCase{{{"--capture", "out"}, {"--to", "1e9"}}, "--to needs a time"},
        OptionCase{{{"--capture", "out"}, {"--from", "1.2.3"}}, "--from needs"},
        OptionCase{{{"--capture", "out"}, {"--from", "12"}, {"--to", "12"}}, "--to must be later"},
        OptionCase{{{"--capture", ""}}, "--capture needs a path"},
        OptionCase{{{"--fps", "30"}}, "need --capture DIR"},
        OptionCase{{{"--capture", "out"}, {"--size", "1920x1080"}, {"--aa", "4"}}, ""},
        OptionCase{{{"--capture", "out"}, {"--size", "64x8192"}, {"--aa", "8"}}, ""},
        OptionCase{{{"--capture", "out"}, {"--size", "0x0"}}, "--size needs WIDTHxHEIGHT"},
        OptionCase{{{"--capture", "out"}, {"--size", "99999x10"}}, "'99999x10'"},
        OptionCase{{{"--capture", "out"}, {"--size", "abc"}}, "--size needs WIDTHxHEIGHT"},
        OptionCase{{{"--capture", "out"}, {"--size", "63x480"}}, "from 64 to 8192"},
        OptionCase{{{"--capture", "out"}, {"--size", "640x"}}, "--size needs"},
        OptionCase{{{"--capture", "out"}, {"--size", "640x480x2"}}, "--size needs"},
        OptionCase{{{"--capture", "out"}, {"--aa", "3"}}, "--aa needs 1, 2, 4 or 8"},
        OptionCase{{{"--capture", "out"}, {"--aa", "16"}}, "'16'"},
        OptionCase{{{"--size", "800x800"}}, "need --capture DIR"}));

// The name must match whole: "--capture=out" is refused, so a value has to arrive as an argument
// of its own.
TEST(CaptureOptionsTest, IsCaptureOptionKnowsOnlyItsOwn) {
  for (const char* name : {"--capture", "--video", "--contact-sheet", "--fps", "--from", "--to", "--size", "--aa"})
    EXPECT_TRUE(IsCaptureOption(name)) << name;
  for (const char* name : {"--mute", "--debug", "--capture=out", "capture", ""})
    EXPECT_FALSE(IsCaptureOption(name)) << name;
}

// Without ffmpeg on PATH --video is refused before anything starts.
TEST(CaptureOptionsTest, VideoWithoutFfmpegIsRefused) {
  const char* saved = std::getenv("PATH");
  // Copied before setenv, which may change the storage that getenv's pointer refers to.
  const std::string path = saved ? saved : "";
  const std::string empty = ::testing::TempDir() + "/no-programs";
  std::filesystem::create_directories(empty);
  setenv("PATH", empty.c_str(), 1);
  TCaptureOptions options;
  // The option itself is accepted without ffmpeg; the search on PATH belongs to
  // ValidateCaptureOptions.
  ASSERT_EQ(SetCaptureOption(options, "--video", "show.mp4"), "");
  const std::string error = ValidateCaptureOptions(options);
  // Put back before the checks, since the last one and later tests in this process need the real
  // PATH.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(error, "--video needs ffmpeg, which was not found on PATH");
  // The same options now pass, so the search must follow the current PATH and not remember an
  // earlier failure.
  EXPECT_EQ(ValidateCaptureOptions(options), "");  // ffmpeg is installed here
}

// First is included and End is not. FirstSecond is the first whole second at or after From, even
// when it lies past the range and Seconds is 0.
struct ScheduleCase {
  int Fps;
  double From, To;
  int64_t First, End, FirstSecond, Seconds;
};

class CaptureScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(CaptureScheduleTest, WrittenFramesAndTiles) {
  const ScheduleCase& test = GetParam();
  const TCaptureSchedule schedule(test.Fps, test.From, test.To);
  EXPECT_EQ(schedule.FirstFrame(), test.First);
  EXPECT_EQ(schedule.EndFrame(), test.End);
  EXPECT_EQ(schedule.FrameCount(), test.End - test.First);
  EXPECT_EQ(schedule.FirstWholeSecond(), test.FirstSecond);
  EXPECT_EQ(schedule.WholeSecondCount(), test.Seconds);
  EXPECT_FALSE(schedule.IsWritten(test.First - 1));
  EXPECT_FALSE(schedule.IsWritten(test.End));
  // In an empty range First equals End, which was just required not to be written.
  if (test.End > test.First) {
    EXPECT_TRUE(schedule.IsWritten(test.First));
    EXPECT_TRUE(schedule.IsWritten(test.End - 1));
  }
  int64_t tiles = 0;
  // Goes one second past the end: any Fps frames in a row include one on a whole second, so a tile
  // given out too late would be caught. At 30 fps from 0.5 to 3 s, frames 30 and 60 get tiles 0
  // and 1, and frame 90 must get none.
  for (int64_t frame = 0; frame < test.End + test.Fps; ++frame) {
    const int64_t tile = schedule.TileOf(frame);
    if (tile < 0) continue;
    EXPECT_EQ(tile, tiles) << "frame " << frame;
    EXPECT_EQ(frame % test.Fps, 0);
    ++tiles;
  }
  EXPECT_EQ(tiles, test.Seconds);
}

// Both bounds round up to a frame. At 1 fps, 190.37 s ends at 191, because frame 190 at 190 s is
// still inside; at 10 fps, 1.01 and 1.05 s both become frame 11.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureScheduleTest,
    ::testing::Values(
        // The range is [from, to): 2 s at 60 fps is 120 frames, not 121.
        ScheduleCase{60, 0.0, 2.0, 0, 120, 0, 2},
        ScheduleCase{60, 10.0, 12.0, 600, 720, 10, 2},
        // Decimal seconds that are not exact in binary still land on their frame.
        ScheduleCase{60, 10.1, 10.2, 606, 612, 11, 0},
        ScheduleCase{30, 0.5, 3.0, 15, 90, 1, 2},
        ScheduleCase{1, 0.0, 190.37, 0, 191, 0, 191},
        ScheduleCase{7, 1.0 / 7.0, 1.0, 1, 7, 1, 0},
        // A range shorter than a frame holds no frame.
        ScheduleCase{10, 1.01, 1.05, 11, 11, 2, 0}));

TEST(CaptureScheduleTest, StepMatchesRate) {
  EXPECT_DOUBLE_EQ(TCaptureSchedule(60, 0, 1).StepHundredths(), 100.0 / 60.0);
  EXPECT_DOUBLE_EQ(TCaptureSchedule(25, 0, 1).StepHundredths(), 4.0);
  // Frame 50 at 4 hundredths a frame is 200 hundredths, or 2 s.
  EXPECT_DOUBLE_EQ(TCaptureSchedule(25, 0, 1).ShowSeconds(50), 2.0);
}

TEST(CaptureScheduleTest, FileNamesAndDefaultEnd) {
  EXPECT_EQ(FrameFileName(0), "frame-000000.png");
  EXPECT_EQ(FrameFileName(719), "frame-000719.png");
  // Six digits are a minimum width, so larger numbers are not cut.
  EXPECT_EQ(FrameFileName(1234567), "frame-1234567.png");
  sync::TSyncDemo script;
  EXPECT_DOUBLE_EQ(ShowLengthSeconds(script), 0.0);
  // The latest stop is neither first nor last, so the length must be the maximum over the parts,
  // turned from hundredths into seconds.
  for (double stop : {500.0, 19037.0, 1200.0}) {
    script.Parts.emplace_back();
    script.Parts.back().StopTime = stop;
  }
  EXPECT_DOUBLE_EQ(ShowLengthSeconds(script), 190.37);
}

// What --show-length prints: the show's length, and the frames of the range
// counted as the capture counts them (the default end is the show's).
TEST(CaptureScheduleTest, ShowLengthAnswerNamesTheCapturesFrames) {
  struct Case {
    int Fps;
    double From;
    std::optional<double> To;
    const char* Answer;
  };
  // In the last row the start lies past the show's end at frame 900; the answer is an empty range
  // at 950, not one that runs backwards.
  for (const Case& c : {Case{60, 0.0, std::nullopt, "length 90\nframes 0 5400\n"},
                        Case{20, 10.0, 12.0, "length 90\nframes 200 240\n"},
                        Case{60, 10.1, std::nullopt, "length 90\nframes 606 5400\n"},
                        Case{10, 95.0, std::nullopt, "length 90\nframes 950 950\n"}}) {
    TCaptureOptions options;
    options.Fps = c.Fps;
    options.From = c.From;
    options.To = c.To;
    EXPECT_EQ(DescribeCaptureRange(options, 90.0), c.Answer) << c.Fps << " fps from " << c.From;
  }
  TCaptureOptions options;
  // Holds the defaults, 60 fps from 0: 190.37 x 60 is 11422.2, rounded up to 11423.
  EXPECT_EQ(DescribeCaptureRange(options, 190.37), "length 190.37\nframes 0 11423\n");
}

}  // namespace
}  // namespace moxa::capture
