// PNG frames: what is written reads back pixel for pixel, the bytes are the
// same every time, and broken input is refused with an error, never a crash.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/linux/png_reader.h"
#include "platform/png_writer.h"

namespace moxa::platform {
namespace {

std::vector<uint8_t> Pattern(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 13);
      p[2] = static_cast<uint8_t>((x ^ y) * 3);
    }
  return rgb;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(PngTest, RoundTripKeepsEveryPixelAndRowOrder) {
  for (int level : {0, 1, 6, kMaxPngLevel}) {
    const std::vector<uint8_t> rgb = Pattern(37, 23);
    const RgbImage image = DecodePng(EncodePng(rgb, 37, 23, level));
    EXPECT_EQ(image.Width, 37);
    EXPECT_EQ(image.Height, 23);
    EXPECT_EQ(image.Pixels, rgb) << "level " << level;
    EXPECT_EQ(image.At(5, 0)[0], 35);   // row 0 is the top row
    EXPECT_EQ(image.At(0, 22)[1], static_cast<uint8_t>(22 * 13));
  }
}

// Shapes whose rows the Up filter handles at the edges: one row (no row
// above), one column, and noise whose row differences wrap around 0 and 255.
TEST(PngTest, RoundTripOfEdgeShapesAndNoise) {
  struct Shape {
    int Width, Height;
  };
  for (const Shape shape : {Shape{1, 1}, Shape{1, 9}, Shape{9, 1}, Shape{301, 17}}) {
    std::vector<uint8_t> rgb(static_cast<size_t>(shape.Width) * shape.Height * 3);
    uint32_t state = 12345;
    for (uint8_t& byte : rgb) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<uint8_t>(state >> 24);
    }
    const RgbImage image = DecodePng(EncodePng(rgb, shape.Width, shape.Height));
    EXPECT_EQ(image.Pixels, rgb) << shape.Width << " x " << shape.Height;
  }
}

TEST(PngTest, SameFrameGivesSameBytes) {
  const std::vector<uint8_t> rgb = Pattern(640, 480);
  const std::vector<uint8_t> first = EncodePng(rgb, 640, 480);
  EXPECT_EQ(EncodePng(rgb, 640, 480), first);
  const std::string path = ::testing::TempDir() + "/same.png";
  WritePngFile(path, rgb, 640, 480);
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, first);
  EXPECT_EQ(ReadPngFile(path).Pixels, rgb);
}

TEST(PngTest, EncoderRefusesBadFrames) {
  const std::vector<uint8_t> rgb = Pattern(4, 4);
  EXPECT_THROW(EncodePng(rgb, 4, 5), Error);             // buffer too short for the size
  EXPECT_THROW(EncodePng(rgb, 0, 4), Error);
  EXPECT_THROW(EncodePng(rgb, -4, -4), Error);
  EXPECT_THROW(EncodePng(rgb, 4, 4, kMaxPngLevel + 1), Error);
  EXPECT_THROW(EncodePng(rgb, 4, 4, -1), Error);
  EXPECT_THROW(WritePngFile(::testing::TempDir() + "/no/such/dir/x.png", rgb, 4, 4), Error);
}

std::vector<uint8_t> BytesOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A write cut off part way, in a child process whose file size limit stops it
// after 64 KiB of a 1 MiB file: killed there (as when the display is lost or
// the process is killed), or told the write failed. Either way the file's name
// keeps the complete earlier file; a write that fails also leaves nothing else.
TEST(PngTest, AWriteCutOffNeverLeavesAPartialFileUnderItsName) {
  struct Case {
    const char* What;
    bool Killed;  // SIGXFSZ ends the process; else the write fails with EFBIG
  };
  const std::vector<uint8_t> earlier = EncodePng(Pattern(64, 48), 64, 48);
  const std::vector<uint8_t> large(1 << 20, 0x5A);
  for (const Case& c : {Case{"killed mid-write", true}, Case{"the write fails", false}}) {
    SCOPED_TRACE(c.What);
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "cut-off-write";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "frame-000000.png").string();
    WriteFileBytes(path, earlier);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore = {0, 0}, small = {64 << 10, 64 << 10};
      setrlimit(RLIMIT_CORE, &noCore);
      setrlimit(RLIMIT_FSIZE, &small);
      std::signal(SIGXFSZ, c.Killed ? SIG_DFL : SIG_IGN);
      try {
        WriteFileBytes(path, large);
      } catch (const Error&) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.Killed) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    }
    EXPECT_EQ(BytesOf(path), earlier);
    if (!c.Killed) {
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    }
  }
}

// Decoding is of outside input: every broken file is an Error.
TEST(PngTest, DecoderRefusesBrokenFiles) {
  const std::vector<uint8_t> good = EncodePng(Pattern(16, 16), 16, 16);
  std::vector<std::vector<uint8_t>> broken = {
      {},
      {'n', 'o', 't', ' ', 'p', 'n', 'g'},
      std::vector<uint8_t>(good.begin(), good.begin() + 40),  // header only
      std::vector<uint8_t>(good.begin(), good.end() - 30),    // cut in the data
  };
  // A valid header (CRC fixed up) that claims 100000 x 100000 pixels: refused
  // before a 30 GB buffer is asked for.
  std::vector<uint8_t> huge = good;
  huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
  const uint32_t crc = Crc32(&huge[12], 17);  // chunk type and data
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  broken.push_back(huge);
  for (size_t i = 0; i < broken.size(); ++i) EXPECT_THROW(DecodePng(broken[i]), Error) << "case " << i;
  EXPECT_THROW(ReadPngFile(::testing::TempDir() + "/missing.png"), Error);
}

}  // namespace
}  // namespace moxa::platform
