// The TGA reader over synthetic byte streams: decoding into bottom-up,
// left-to-right R,G,B(,A) pictures, and refusal of kinds it does not read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gr/tga_loader.h"
#include "platform/debug.h"

namespace moxa::gr {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns header fields and payload bytes into TGA streams in memory and checks what the reader
// makes of them. TgaBytes writes the stream, ReadTga parses it into an optional file, and
// TgaToImage turns that into the picture whose bytes are compared. Two tables drive most of the
// checks, one of streams that decode and one of streams that are refused with a single debug line.
// The remaining tests cover the side limit, the stream position after a read and the rounding of
// texture sides.
struct TgaHeaderFields {
  TgaHeaderFields(uint8_t type, int width, int height, uint8_t bits, uint8_t descriptor = 0, std::string id = "",
          uint8_t colorMapType = 0, uint16_t colorMapLength = 0, uint8_t colorMapEntrySize = 0)
      : type(type),
        width(width),
        height(height),
        bits(bits),
        descriptor(descriptor),
        id(std::move(id)),
        colorMapType(colorMapType),
        colorMapLength(colorMapLength),
        colorMapEntrySize(colorMapEntrySize) {}
  uint8_t type;
  // An int, so that a table can ask for sides such as -1 or 16385; only the low 16 bits reach the
  // file.
  int width;
  int height;
  uint8_t bits;
  // Bit 0x20 says that the top row comes first, bit 0x10 that pixels run right to left; the low
  // bits count alpha bits.
  uint8_t descriptor;
  std::string id;
  uint8_t colorMapType;
  uint16_t colorMapLength;
  uint8_t colorMapEntrySize;
};

// The header comes to 18 bytes, followed by the id, the colour map and the payload. The payload is
// not checked against the size in the header, which lets cases be too short or too long.
std::string TgaBytes(const TgaHeaderFields& s, const Bytes& payload) {
  std::string out;
  // Low byte first, as TGA stores its numbers: 16385 becomes 01 40, and -1 becomes FF FF.
  auto put16 = [&out](int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  out += static_cast<char>(s.id.size());
  out += static_cast<char>(s.colorMapType);
  out += static_cast<char>(s.type);
  put16(0);
  put16(s.colorMapLength);
  out += static_cast<char>(s.colorMapEntrySize);
  put16(0);
  put16(0);
  put16(s.width);
  put16(s.height);
  out += static_cast<char>(s.bits);
  out += static_cast<char>(s.descriptor);
  out += s.id;
  // Entry sizes are rounded up to whole bytes: 2 entries of 24 bits give 2 x 3 = 6 filler bytes. A
  // reader that failed to skip them would show 0x55 in the picture.
  out.append(static_cast<size_t>(s.colorMapLength) * ((s.colorMapEntrySize + 7) / 8), '\x55');
  out.append(payload.begin(), payload.end());
  return out;
}

// Records debug lines for the life of the fixture.
class DebugLines {
 public:
  DebugLines() {
    // The sink holds a pointer to this object, so the object must stay in place while installed.
    // Lines are copied into strings because a view need not outlive the call.
    old_ = platform::SetDebugSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  // Puts the former sink back before the lines are destroyed, so no later message reaches a dead
  // object.
  ~DebugLines() { platform::SetDebugSink(std::move(old_)); }
  std::vector<std::string> lines;

 private:
  platform::DebugSink old_;
};

// Stored 2 x 2, 24-bit, B,G,R: bottom row (1,2,3)(4,5,6), top row (7,8,9)(10,11,12)
// when the file says bottom-up.
const Bytes kQuad24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct DecodeCase {
  // Becomes part of the test name, so it must be unique in its table and use only characters
  // GoogleTest accepts there.
  const char* name;
  TgaHeaderFields header;
  Bytes payload;
  Bytes expected;  // picture bytes, bottom row first
};

class TgaDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TgaDecode, GivesBottomUpLeftToRightRgb) {
  const DecodeCase& c = GetParam();
  std::istringstream stream(TgaBytes(c.header, c.payload));
  const auto file = ReadTga(stream);
  ASSERT_TRUE(file.has_value());
  const TImageBuffer image = TgaToImage(*file);
  EXPECT_EQ(image.Width, c.header.width);
  EXPECT_EQ(image.Height, c.header.height);
  // The depth is kept as stored: an 8-bit file gives an 8-bit picture and is not widened to RGB.
  EXPECT_EQ(image.Bits, c.header.bits);
  EXPECT_EQ(image.Pixels, c.expected);
}

// In a run-length packet the high bit marks a run and the low seven bits hold the count less one:
// 0x83 repeats one pixel 4 times, 0x01 brings 2 raw pixels. Output past the picture is dropped,
// and missing bytes read as 0 before the swap to R,G,B. In RawPacketCutByEnd the second pixel has
// only its blue byte 4, which gives 0, 0, 4.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TgaDecode,
    ::testing::Values(
        DecodeCase{"BottomLeft24", {2, 2, 2, 24, 0x00}, kQuad24, {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        DecodeCase{"TopLeft24", {2, 2, 2, 24, 0x20}, kQuad24, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        DecodeCase{"BottomRight24", {2, 2, 2, 24, 0x10}, kQuad24, {6, 5, 4, 3, 2, 1, 12, 11, 10, 9, 8, 7}},
        DecodeCase{"TopRight24", {2, 2, 2, 24, 0x30}, kQuad24, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        // 32-bit: alpha bits in the descriptor do not matter; alpha bytes stay put.
        DecodeCase{"BottomLeft32", {2, 1, 2, 32, 0x08}, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
        DecodeCase{"Grey8", {3, 3, 1, 8, 0x00}, {10, 20, 30}, {10, 20, 30}},
        DecodeCase{"TrueColour8TopLeft", {2, 1, 3, 8, 0x20}, {10, 20, 30}, {30, 20, 10}},
        // Rows of 3 bytes: nothing assumes 4-byte rows.
        DecodeCase{"OddRowLength24", {2, 1, 2, 24, 0x20}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
        DecodeCase{"IdFieldSkipped", {2, 1, 1, 24, 0, "hello"}, {1, 2, 3}, {3, 2, 1}},
        DecodeCase{"UnusedColourMapSkipped", {2, 1, 1, 24, 0, "", 1, 2, 24}, {1, 2, 3}, {3, 2, 1}},
        // A run of 4 crosses from the top row into the bottom row, then 2 raw pixels.
        DecodeCase{"RunLength24TopLeft",
                   {10, 3, 2, 24, 0x20},
                   {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9},
                   {3, 2, 1, 6, 5, 4, 9, 8, 7, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        DecodeCase{"RunLength32", {10, 2, 1, 32, 0}, {0x81, 1, 2, 3, 4}, {3, 2, 1, 4, 3, 2, 1, 4}},
        DecodeCase{"RunLengthGrey8", {11, 4, 1, 8, 0}, {0x82, 7, 0x00, 9}, {7, 7, 7, 9}},
        DecodeCase{"RunLongerThanPicture", {11, 2, 1, 8, 0}, {0x85, 5, 0x85, 6}, {5, 5}},
        DecodeCase{"RawPacketLongerThanPicture", {11, 2, 1, 8, 0}, {0x03, 1, 2, 3, 4}, {1, 2}},
        DecodeCase{"RunLengthEndsEarly", {11, 3, 1, 8, 0}, {0x81, 4}, {4, 4, 0}},
        DecodeCase{"RawPacketCutByEnd", {10, 2, 1, 24, 0}, {0x01, 1, 2, 3, 4}, {3, 2, 1, 0, 0, 4}},
        // Cut short by a tail (half the bytes there): what is there shows, the rest is 0.
        DecodeCase{"ShortFileReadsZeros", {2, 2, 2, 24, 0}, {1, 2, 3, 4, 5, 6, 7, 8},
                   {3, 2, 1, 6, 5, 4, 0, 8, 7, 0, 0, 0}},
        DecodeCase{"HalfMissingReadsZeros", {2, 2, 1, 24, 0}, {1, 2, 3}, {3, 2, 1, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string bytes;
};

class TgaRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TgaRefused, GivesNoneAndOneDebugLine) {
  // Has to exist before the read, or the refusal message would go to the former sink.
  DebugLines debug;
  std::istringstream stream(GetParam().bytes);
  EXPECT_FALSE(ReadTga(stream).has_value());
  EXPECT_EQ(debug.lines.size(), 1u);
}

// The boundary is half of the pixel data: 5 of 12 bytes is refused here, while 3 of 6 decodes in
// the table above. For run-length files decoded pixels count: 0x80, 4 yields one of three.
// HugeHeaderEmptyFile announces 16384 x 16384 x 4 bytes, 1 GiB, with nothing behind its header.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TgaRefused,
    ::testing::Values(RefusedCase{"ColourMapped", TgaBytes(TgaHeaderFields{1, 1, 1, 8, 0, "", 1, 2, 24}, {0})},
                      RefusedCase{"RunLengthColourMapped", TgaBytes(TgaHeaderFields{9, 1, 1, 8, 0, "", 1, 2, 24}, {0x80, 0})},
                      RefusedCase{"SixteenBit", TgaBytes(TgaHeaderFields{2, 1, 1, 16}, {0, 0})},
                      RefusedCase{"NoImageData", TgaBytes(TgaHeaderFields{0, 1, 1, 24}, {})},
                      RefusedCase{"ZeroWidth", TgaBytes(TgaHeaderFields{2, 0, 4, 24}, {})},
                      RefusedCase{"NegativeHeight", TgaBytes(TgaHeaderFields{2, 4, -1, 24}, {})},
                      RefusedCase{"TooWide", TgaBytes(TgaHeaderFields{2, 16385, 1, 8}, {})},
                      RefusedCase{"LargestSignedSides", TgaBytes(TgaHeaderFields{2, 32767, 32767, 32}, {})},
                      RefusedCase{"ShortHeader", std::string(17, '\0')},
                      // More than half of the pixels missing: no picture, whatever the header says.
                      RefusedCase{"NoPixelBytesAtAll", TgaBytes(TgaHeaderFields{2, 1, 1, 32}, {})},
                      RefusedCase{"MostPixelsMissing", TgaBytes(TgaHeaderFields{2, 2, 2, 24}, {1, 2, 3, 4, 5})},
                      RefusedCase{"RunLengthMostlyMissing", TgaBytes(TgaHeaderFields{11, 3, 1, 8}, {0x80, 4})},
                      RefusedCase{"HugeHeaderEmptyFile", TgaBytes(TgaHeaderFields{2, 16384, 16384, 32}, {})},
                      RefusedCase{"EmptyStream", std::string()}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(TgaLimits, SidesAtTheLimitAreRead) {
  // Gives exactly half of the row, the least that is still accepted, so the first pixel is 9 and
  // the last is a filled-in 0.
  std::istringstream stream(TgaBytes(TgaHeaderFields{3, kMaxTgaSide, 1, 8}, Bytes(kMaxTgaSide / 2, 9)));
  const auto file = ReadTga(stream);
  ASSERT_TRUE(file.has_value());
  const TImageBuffer image = TgaToImage(*file);
  // An assertion that stops the test, because front and back are undefined on an empty vector.
  ASSERT_EQ(image.Pixels.size(), static_cast<size_t>(kMaxTgaSide));
  EXPECT_EQ(image.Pixels.front(), 9);
  EXPECT_EQ(image.Pixels.back(), 0);
}

TEST(TgaLimits, ReadsAtTheStreamPositionAndStopsAfterThePicture) {
  const std::string first = TgaBytes(TgaHeaderFields{2, 1, 1, 24}, {1, 2, 3});
  const std::string second = TgaBytes(TgaHeaderFields{3, 1, 1, 8}, {42});
  std::istringstream stream(first + second);
  // This read must consume exactly 18 + 3 = 21 bytes; one byte more or less and the second header
  // would be misread.
  ASSERT_TRUE(ReadTga(stream).has_value());
  const auto next = ReadTga(stream);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(TgaToImage(*next).Pixels, Bytes{42});
}

TEST(TextureSideRule, RoundsUpToAPowerOfTwo) {
  // A side that is already a power of two stays as it is, 256 to 256, while one more pixel doubles
  // it, 257 to 512.
  const std::pair<int, int> cases[] = {{1, 1},     {2, 2},     {3, 4},     {256, 256},  {257, 512},
                                       {300, 512}, {480, 512}, {640, 1024}, {16384, 16384}};
  for (const auto& [picture, texture] : cases) EXPECT_EQ(TextureSide(picture), texture) << picture;
}

}  // namespace
}  // namespace moxa::gr
