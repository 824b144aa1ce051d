// Hostile and damaged pictures and stored primitives: each is loaded in a
// child process whose peak memory is measured (pictures through the texture
// map's load, against the recording binding), and must end as the table says
// within max(64 MiB, 64 x the file's size).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "gr/primitive.h"
#include "gr/texmap.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "tests/gr_tex/tex_recorder.h"
#include "tests/support/memory_probe.h"

namespace moxa::gr {
namespace {

// An 18-byte header, then `payload`.
std::string Tga(uint8_t type, int width, int height, uint8_t bits, const std::string& payload,
                uint8_t descriptor = 0) {
  // Bytes not set below stay 0. Width and height are stored low byte first, so 16384 (0x4000)
  // becomes 0x00, 0x40. Values above 65535 would lose their upper bits.
  std::string out(18, '\0');
  out[2] = static_cast<char>(type);
  out[12] = static_cast<char>(width & 0xFF);
  out[13] = static_cast<char>((width >> 8) & 0xFF);
  out[14] = static_cast<char>(height & 0xFF);
  out[15] = static_cast<char>((height >> 8) & 0xFF);
  out[16] = static_cast<char>(bits);
  out[17] = static_cast<char>(descriptor);
  return out + payload;
}

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One row of either table in this file. The outcome is compared as a whole string, so the sizes
// and limits named in a message are part of the expectation.
struct HostileFile {
  const char* name;
  // Made when the case runs, so big inputs cost nothing to the other cases.
  std::function<std::string()> bytes;
  std::string outcome;
};

// Takes the parameter through WithParamInterface because the recording fixture already is a gtest
// Test; TestWithParam would bring in a second Test base.
class HostilePicture : public testing::RecordingTexTest, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(HostilePicture, EndsAsExpectedWithinTheMemoryBound) {
  const HostileFile& c = GetParam();
  const std::string bytes = c.bytes();
  std::string debugLine;
  // Each line replaces the one before, so a refusal is reported with the last line written. The
  // sink is set before the measured run, and the lambda returns the text as part of its outcome
  // because variables changed in a child process do not change here.
  platform::SetDebugSink([&](std::string_view line) { debugLine = line; });
  auto map = Create<TgrTexMap2d>();
  const moxa::testing::MeasuredRun run = moxa::testing::RunMeasured([&] {
    std::istringstream in(bytes);
    if (!map->LoadFromStream(in, 0, 0, "BLOM_BG.tga")) return "refused: " + debugLine;
    return "loaded " + std::to_string(map->Image->Width) + " x " + std::to_string(map->Image->Height);
  });
  // Comes before the assertions, since a failed ASSERT leaves the function at once and the sink
  // would go on referring to a local string that is gone.
  platform::SetDebugSink(nullptr);
  ASSERT_TRUE(run.Ended) << run.Outcome;
  EXPECT_EQ(run.Outcome, c.outcome);
  // A negative growth means no measurement. It has to fail here, because it would satisfy the
  // upper bound below.
  ASSERT_GE(run.PeakGrowth, 0) << "peak memory could not be measured";
  EXPECT_LE(run.PeakGrowth, moxa::testing::MemoryCeiling(bytes.size()))
      << "file of " << bytes.size() << " bytes, " << run.Seconds << " s";
}

// The first word comes from the test's lambda, the rest from the debug line, which carries the
// name given to LoadFromStream.
const std::string kRefused = "refused: BLOM_BG.tga: picture refused: ";

// The byte counts follow from the inputs: 8236 x 11273 x 3 = 278533284, and 1000 packets x 128
// pixels x 4 bytes = 512000. The raw packets hold 2048 x 128 x 4 = 1048576 bytes, a quarter of the
// picture. The image type is the third byte of the file, so "*CH" gives 'H' = 72 and the UTF-16
// text gives '*' = 42. That text is passed with its length, 28, because it contains zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePicture,
    ::testing::Values(
        HostileFile{"HeaderOnlyClaimingTheLargestPicture", [] { return std::string(Tga(2, 16384, 16384, 32, "")); },
                    kRefused + "the header says 16384 x 16384 at 32 bits (1073741824 bytes of pixels), but the file "
                               "can hold at most 0"},
        HostileFile{"ShortFileClaimingEightThousandByEleven", [] { return std::string(Tga(2, 8236, 11273, 24, std::string(296, '\x40'))); },
                    kRefused + "the header says 8236 x 11273 at 24 bits (278533284 bytes of pixels), but the file "
                               "can hold at most 296"},
        // 1000 run packets can expand to 128000 pixels at most, far from 16384 x 16384.
        HostileFile{"RunLengthPacketsFarTooFew", [] { return std::string(Tga(10, 16384, 16384, 32, Repeated("\xff\x01\x02\x03\x04", 1000))); },
                    kRefused + "the header says 16384 x 16384 at 32 bits (1073741824 bytes of pixels), but the file "
                               "can hold at most 512000"},
        // Runs that really expand to the picture's size are read: 128 pixels a packet.
        HostileFile{"RunLengthPacketsThatFillThePicture", [] { return std::string(Tga(10, 1024, 1024, 32, Repeated("\xff\x01\x02\x03\x04", 1024 * 1024 / 128))); }, "loaded 1024 x 1024"},
        HostileFile{"RunLengthStreamThatEndsEarly", [] { return std::string(Tga(10, 1024, 1024, 32, Repeated("\xff\x01\x02\x03\x04", 1024 * 1024 / 128 / 4))); },
                    kRefused + "the header says 1024 x 1024 at 32 bits (4194304 bytes of pixels), but the file can "
                               "hold at most 1048576"},
        // Raw packets pass the check of what the file could expand to, but
        // hold a quarter of the pixels: refused after reading.
        HostileFile{"RunLengthRawPacketsForAQuarter", [] { return std::string(Tga(10, 1024, 1024, 32, Repeated("\x7f" + std::string(512, '\x05'), 2048))); },
                    kRefused + "the header says 1024 x 1024 at 32 bits (4194304 bytes of pixels), but the file holds "
                               "only 1048576"},
        // A cut-off download (60 % there) shows what it has.
        HostileFile{"CutOffDownload", [] { return std::string(Tga(2, 512, 512, 24, std::string(512 * 512 * 3 * 6 / 10, '\x20'))); },
                    "loaded 512 x 512"},
        HostileFile{"SideAtTheLimit", [] { return std::string(Tga(3, 16384, 2, 8, std::string(16384 * 2, '\x11'))); }, "loaded 16384 x 2"},
        HostileFile{"TextFileNamedTga", [] { return std::string("*CHANNELS {\n*CHANNEL {\n*DOT { *FRAME 150 } } }\n"); },
                    kRefused + "image type 72 is not supported"},
        HostileFile{"Utf16TextNamedTga", [] { return std::string(std::string("\xff\xfe*\0G\0E\0O\0M\0O\0B\0J\0E\0C\0T\0 \0{\0", 28)); },
                    kRefused + "image type 42 is not supported"},
        HostileFile{"CutInsideTheHeader", [] { return std::string(Tga(2, 64, 64, 24, "").substr(0, 12)); },
                    kRefused + "the header is shorter than 18 bytes"}),
    [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

// A stored primitive as WriteToStream makes it: chunk header, five fields, floats.
std::string Stored(int32_t vertexCount, int32_t indexCount, uint32_t format, size_t floats) {
  std::string out;
  const auto word = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The header and the stride below are always the triangle's, whatever the counts; 72 is right
  // only for 9 floats. The outcome therefore rests on the counts, the format and the bytes really
  // present.
  for (uint32_t v : {72u, 2u, 3u, 0u}) word(v);
  for (uint32_t v : {3u, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount), format, 0u}) word(v);
  out.append(floats * 4, '\0');
  return out;
}

// Needs no recording binding, as reading a primitive makes no GL calls that the test looks at.
class HostileStoredPrimitive : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileStoredPrimitive, EndsAsExpectedWithinTheMemoryBound) {
  const HostileFile& c = GetParam();
  const std::string bytes = c.bytes();
  const moxa::testing::MeasuredRun run = moxa::testing::RunMeasured([&] {
    std::istringstream in(bytes);
    TgrPrimitive primitive;
    // An error is left to escape from the lambda. The runner turns it into the outcome that starts
    // with "error: " in the table.
    primitive.ReadFromStream(in, true);
    return "read " + std::to_string(primitive.VertexCount) + " vertices, " + std::to_string(primitive.IndexCount) +
           " indices";
  });
  ASSERT_TRUE(run.Ended) << run.Outcome;
  EXPECT_EQ(run.Outcome, c.outcome);
  ASSERT_GE(run.PeakGrowth, 0) << "peak memory could not be measured";
  EXPECT_LE(run.PeakGrowth, moxa::testing::MemoryCeiling(bytes.size()))
      << "file of " << bytes.size() << " bytes, " << run.Seconds << " s";
}

// A vertex of this format is three floats, so the rows with 3 vertices supply 9.
constexpr uint32_t kTrianglesPositions = pfTriangles | pfPosition3 | (1u << 25);

// The index limit is also a memory limit: 4194304 indices x 4 bytes are 16 MiB, within the 64 MiB
// floor that a 72-byte file is allowed. The cut row would need 36 + 1000 x 12 = 12036 bytes and
// gets 5000.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileStoredPrimitive,
    ::testing::Values(
        HostileFile{"Triangle", [] { return std::string(Stored(3, 0, kTrianglesPositions, 9)); }, "read 3 vertices, 0 indices"},
        HostileFile{"VertexCountPastTheStream", [] { return std::string(Stored(0x7FFFFFFF, 0, 0xFFFFFFFF, 1000)); },
                    "error: Stream read error: the stored primitive ends early"},
        HostileFile{"IndexCountAtTheLimit", [] { return std::string(Stored(3, kMaxStreamIndexCount, kTrianglesPositions, 9)); },
                    "read 3 vertices, 4194304 indices"},
        HostileFile{"IndexCountPastTheLimit", [] { return std::string(Stored(3, 0x7FFFFFFF, kTrianglesPositions, 9)); },
                    "error: Invalid primitive in stream: index count 2147483647 refused: over the limit of 4194304 "
                    "(a stored primitive carries no index data)"},
        HostileFile{"CutInsideTheVertices", [] { return std::string(Stored(1000, 0, kTrianglesPositions, 3000).substr(0, 5000)); },
                    "error: Stream read error: the stored primitive ends early"}),
    [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace moxa::gr
