// The capture's outputs without OpenGL: PNG frames from worker threads, the
// ffmpeg command and pipe, the contact sheet's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_output.h"
#include "platform/error.h"
#include "platform/linux/png_reader.h"

namespace moxa::capture {
namespace {

namespace fs = std::filesystem;

TRgbFrame SolidFrame(uint8_t r, uint8_t g, uint8_t b) {
  TRgbFrame frame(kFrameBytes);
  for (size_t i = 0; i < frame.size(); i += 3) frame[i] = r, frame[i + 1] = g, frame[i + 2] = b;
  return frame;
}

std::string FreshDir(const std::string& name) {
  const std::string dir = ::testing::TempDir() + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// More frames than the queue holds, on two threads, with reused buffers: every
// file ends up with its own frame.
TEST(PngFrameWriterTest, EveryFrameLandsInItsOwnFile) {
  const std::string dir = FreshDir("png-writer");
  TPngFrameWriter writer(dir, 2, 2);
  for (int i = 0; i < 12; ++i) {
    TRgbFrame frame = writer.TakeBuffer();
    ASSERT_EQ(frame.size(), kFrameBytes);
    std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(i * 20));
    frame[0] = static_cast<uint8_t>(255 - i);  // top-left pixel's red tells the frame
    writer.Submit(i, std::move(frame));
  }
  writer.Finish();
  for (int i = 0; i < 12; ++i) {
    const platform::RgbImage image = platform::ReadPngFile(dir + "/" + FrameFileName(i));
    ASSERT_EQ(image.Width, kCaptureWidth);
    ASSERT_EQ(image.Height, kCaptureHeight);
    EXPECT_EQ(image.At(0, 0)[0], 255 - i);
    EXPECT_EQ(image.At(639, 479)[2], i * 20);
  }
  EXPECT_FALSE(fs::exists(dir + "/" + FrameFileName(12)));
}

// Runs of equal frames are encoded once and written to every file of the run;
// a frame equal to an earlier but not the previous one starts a run of its own.
// What is still waiting when the writer goes away without Finish is written too.
TEST(PngFrameWriterTest, RunsOfEqualFramesFillEveryFileOfTheRun) {
  const std::string shades = "AABAAACCCD";
  for (const bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "Finish" : "destructor only");
    const std::string dir = FreshDir("png-writer-runs");
    {
      TPngFrameWriter writer(dir, 2, 1);
      for (size_t i = 0; i < shades.size(); ++i) {
        TRgbFrame frame = writer.TakeBuffer();
        std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(shades[i]));
        writer.Submit(static_cast<int64_t>(i), std::move(frame));
      }
      if (finish) writer.Finish();
    }
    for (size_t i = 0; i < shades.size(); ++i) {
      const platform::RgbImage image = platform::ReadPngFile(dir + "/" + FrameFileName(static_cast<int64_t>(i)));
      EXPECT_EQ(image.At(320, 240)[1], shades[i]) << "frame " << i;
    }
    EXPECT_FALSE(fs::exists(dir + "/" + FrameFileName(static_cast<int64_t>(shades.size()))));
  }
}

TEST(PngFrameWriterTest, WriteErrorReachesTheCaller) {
  TPngFrameWriter writer(::testing::TempDir() + "/no-such-folder/deeper", 1, 1);
  writer.Submit(0, writer.TakeBuffer());
  EXPECT_THROW(
      {
        for (int i = 1; i < 4; ++i) writer.Submit(i, writer.TakeBuffer());
        writer.Finish();
      },
      platform::Error);
}

TEST(VideoArgumentsTest, PathsCannotBeReadAsOptionsAndAudioIsOptional) {
  const std::vector<std::string> withAudio = VideoArguments("-y.mp4", 60, 10.0, 2.5, "klumpa-song.mp3");
  const auto has = [](const std::vector<std::string>& args, const std::vector<std::string>& run) {
    return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
  };
  EXPECT_EQ(withAudio.front(), "ffmpeg");
  EXPECT_EQ(withAudio.back(), "file:-y.mp4");
  EXPECT_TRUE(has(withAudio, {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", "640x480",
                              "-framerate", "60", "-i", "pipe:0"}));
  EXPECT_TRUE(has(withAudio, {"-ss", "10.000000", "-t", "2.500000", "-i", "file:klumpa-song.mp3"}));
  EXPECT_TRUE(has(withAudio, {"-map", "1:a:0"}));
  EXPECT_TRUE(has(withAudio, {"-c:v", "libx264"}));
  EXPECT_TRUE(has(withAudio, {"-pix_fmt", "yuv420p"}));

  const std::vector<std::string> silent = VideoArguments("out dir/show.mp4", 25, 0.0, 4.0, "");
  EXPECT_EQ(silent.back(), "file:out dir/show.mp4");
  EXPECT_FALSE(has(silent, {"-ss"}));
  EXPECT_FALSE(has(silent, {"-map", "1:a:0"}));
  EXPECT_TRUE(has(silent, {"-framerate", "25"}));
}

// The real ffmpeg makes a playable H.264 video of the frames it was given.
TEST(VideoPipeTest, FfmpegMakesAVideoOfTheFrames) {
  const std::string dir = FreshDir("video-pipe");
  const std::string video = dir + "/three frames.mp4";
  {
    TVideoPipe pipe(VideoArguments(video, 10, 0.0, 0.3, ""));
    pipe.Write(SolidFrame(255, 0, 0));
    pipe.Write(SolidFrame(0, 255, 0));
    pipe.Write(SolidFrame(0, 0, 255));
    pipe.Finish();
  }
  ASSERT_TRUE(fs::exists(video));
  const std::string probe = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=codec_name,width,height,pix_fmt,nb_read_frames -of csv=p=0 '" +
                            video + "'";
  FILE* out = popen(probe.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[256] = {};
  const bool read = fgets(line, sizeof line, out) != nullptr;
  pclose(out);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(line), "h264,640,480,yuv420p,3\n");
}

TEST(VideoPipeTest, FfmpegFailureIsAnError) {
  // An output folder that does not exist: ffmpeg stops, and the run says so.
  TVideoPipe pipe(VideoArguments(::testing::TempDir() + "/no-such-folder/x.mp4", 10, 0.0, 0.1, ""));
  EXPECT_THROW(
      {
        for (int i = 0; i < 200; ++i) pipe.Write(SolidFrame(0, 0, 0));
        pipe.Finish();
      },
      platform::Error);
}

TEST(ContactSheetTest, TilesRunInRowsOfTenSeconds) {
  TContactSheet sheet(12);
  const int tileW = TContactSheet::kTileWidth, tileH = TContactSheet::kTileHeight;
  const int gap = TContactSheet::kGap;
  EXPECT_EQ(sheet.Width(), 10 * (tileW + gap) + gap);
  EXPECT_EQ(sheet.Height(), 2 * (tileH + gap) + gap);
  sheet.AddTile(0, SolidFrame(200, 0, 0));
  sheet.AddTile(9, SolidFrame(0, 200, 0));
  sheet.AddTile(11, SolidFrame(0, 0, 200));
  sheet.AddTile(12, SolidFrame(255, 255, 255));  // past the last tile: ignored
  sheet.AddTile(-1, SolidFrame(255, 255, 255));
  const auto at = [&](int x, int y) {
    const uint8_t* p = &sheet.Pixels()[(static_cast<size_t>(y) * sheet.Width() + x) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto centre = [&](int tile) {
    return at(gap + (tile % 10) * (tileW + gap) + tileW / 2, gap + (tile / 10) * (tileH + gap) + tileH / 2);
  };
  EXPECT_EQ(centre(0), (std::array<int, 3>{200, 0, 0}));
  EXPECT_EQ(centre(9), (std::array<int, 3>{0, 200, 0}));
  EXPECT_EQ(centre(11), (std::array<int, 3>{0, 0, 200}));
  EXPECT_EQ(centre(10), (std::array<int, 3>{24, 24, 24}));  // never filled
  EXPECT_EQ(at(gap - 1, gap - 1), (std::array<int, 3>{24, 24, 24}));
  EXPECT_EQ(at(gap, gap), (std::array<int, 3>{200, 0, 0}));

  const std::string path = FreshDir("sheet") + "/sheet.png";
  sheet.Write(path);
  const platform::RgbImage image = platform::ReadPngFile(path);
  EXPECT_EQ(image.Pixels, sheet.Pixels());
}

TEST(ContactSheetTest, TilesAreAveragedDown) {
  TRgbFrame frame(kFrameBytes, 0);
  // A 4 x 4 block in the top-left corner with one white pixel: the tile's first
  // pixel is the block's mean, rounded.
  frame[0] = frame[1] = frame[2] = 255;
  TContactSheet sheet(1);
  EXPECT_EQ(sheet.Width(), TContactSheet::kTileWidth + 2 * TContactSheet::kGap);
  sheet.AddTile(0, frame);
  const uint8_t* first = &sheet.Pixels()[(static_cast<size_t>(TContactSheet::kGap) * sheet.Width() +
                                          TContactSheet::kGap) * 3];
  EXPECT_EQ(first[0], 16);
  EXPECT_EQ(first[3], 0);
}

}  // namespace
}  // namespace moxa::capture
