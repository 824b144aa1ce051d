// Chunk headers and the primitive's stream payload: byte-exact layout, round
// trips, chuncer reuse, and streams that end early or hold invalid counts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gr/chunc_format.h"
#include "gr/primitive.h"
#include "platform/error.h"

namespace moxa::gr {
namespace {

// Assembles each word from single bytes, low byte first, so the expected tables hold on a host of
// either byte order. The top byte is widened to unsigned before its shift, because 24 places would
// push a byte of 0x80 or more into an int's sign bit. Up to three trailing bytes that do not fill
// a word are dropped.
std::vector<int32_t> Words(const std::string& bytes) {
  std::vector<int32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
    words[i] = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  }
  return words;
}

// Copies the representation, so that floats can stand in the same integer table as the header
// words and be compared bit for bit.
int32_t Bits(float value) {
  int32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Three vertices of positions and triangles: the stored format has bits 0, 4 and 25.
std::unique_ptr<TgrPrimitive> Triangle() {
  auto p = Create<TgrPrimitive>();
  p->SetVertexCount(3);
  p->SetVertex(0, 1, 2, 3);
  p->SetVertex(1, 4, 5, 6);
  p->SetVertex(2, 7, 8, -9.5f);
  return p;
}

TEST(PrimitiveStream, ThreeVerticesInAChunkAreSeventyTwoBytes) {
  std::stringstream stream;
  Triangle()->WriteToStream(stream, true);
  const std::string bytes = stream.str();
  // 16 bytes of header, 5 fields x 4 = 20, and 9 floats x 4 = 36.
  ASSERT_EQ(bytes.size(), 72u);
  const std::vector<int32_t> expected = {
      72, 2, 3, 0,                                           // header
      3,  3, 0, (1 << 0) | (1 << 4) | (1 << 25), 0,          // stride, counts, format, time value
      Bits(1), Bits(2), Bits(3), Bits(4), Bits(5), Bits(6), Bits(7), Bits(8), Bits(-9.5f)};
  EXPECT_EQ(Words(bytes), expected);

  std::stringstream bare;
  Triangle()->WriteToStream(bare, false);
  // Without a chunk the payload is the same, only the 16 header bytes are gone.
  EXPECT_EQ(bare.str(), bytes.substr(16));
}

TEST(PrimitiveStream, RoundTripKeepsFormatDataAndTimeAndSizesIndicesWithZeros) {
  auto source = Create<TgrPrimitive>();
  // With these flags a vertex is 3 position, 3 normal and 2 texture floats, which gives the stride
  // of 8 and the offsets 3 and 6 expected of the copy.
  source->UseNormals();
  source->UseTexCoords0();
  source->SetVertexCount(4);
  for (int32_t v = 0; v < 4; ++v) {
    source->SetVertex(v, v + 0.5f, -v * 2.0f, 1e-7f * v);
    source->SetNormal(v, 0, 0, 1);
    source->SetTexCoord(0, v, 0.25f * v, 1);
  }
  source->SetIndexCount(6);
  source->Indices = {0, 1, 2, 0, 2, 3};
  source->TimeValue = 1234;

  for (const bool withChunk : {true, false}) {
    SCOPED_TRACE(withChunk ? "chunk" : "bare");
    std::stringstream stream;
    source->WriteToStream(stream, withChunk);
    // Text behind the primitive shows that reading stops exactly at the end of the stored data;
    // one byte too many or too few would spoil the word read at the end.
    stream << "after";
    TgrPrimitive copy;
    // The painter is not part of the stream, so a choice made before reading has to survive it.
    copy.Paint = &TgrPrimitive::PaintFace;
    copy.ReadFromStream(stream, withChunk);
    EXPECT_EQ(copy.VertexFormat, source->VertexFormat);
    EXPECT_EQ(copy.Stride, 8);
    EXPECT_EQ(copy.NormalOffset, 3);
    EXPECT_EQ(copy.TexCoordOffset[0], 6);
    EXPECT_EQ(copy.VertexCount, 4);
    EXPECT_EQ(copy.Vertices, source->Vertices);
    EXPECT_EQ(copy.TimeValue, 1234);
    EXPECT_EQ(copy.IndexCount, 6);
    // Only the index count is stored. The list gets its six entries, but as zeros, not the
    // source's 0, 1, 2, 0, 2, 3.
    EXPECT_EQ(copy.Indices, std::vector<int32_t>(6, 0));
    EXPECT_TRUE(copy.Paint == &TgrPrimitive::PaintFace);
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "after");
  }
}

TEST(PrimitiveStream, TheStoredFormatDecidesTheStride) {
  std::stringstream stream;
  Triangle()->WriteToStream(stream, false);
  std::string bytes = stream.str();
  // Without a chunk header the stride is the first word, so its low byte is byte 0. The reader
  // must take 3 from the format instead, or it would ask for 99 x 3 floats.
  bytes[0] = 99;  // a stored stride that disagrees with the format
  std::istringstream in(bytes);
  TgrPrimitive copy;
  copy.ReadFromStream(in, false);
  EXPECT_EQ(copy.Stride, 3);
  EXPECT_EQ(copy.Vertices.size(), 9u);
}

// A primitive whose every field differs from what the stored triangle would give.
struct Snapshot {
  uint32_t format;
  int32_t stride, vertexCount, indexCount, timeValue;
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  bool operator==(const Snapshot& o) const {
    return format == o.format && stride == o.stride && vertexCount == o.vertexCount &&
           indexCount == o.indexCount && timeValue == o.timeValue && vertices == o.vertices && indices == o.indices;
  }
};

Snapshot Take(const TgrPrimitive& p) {
  return {p.VertexFormat, p.Stride, p.VertexCount, p.IndexCount, p.TimeValue, p.Vertices, p.Indices};
}

struct BadStreamCase {
  const char* name;
  std::string bytes;
  const char* message;
};

std::string StoredTriangle() {
  std::stringstream stream;
  Triangle()->WriteToStream(stream, true);
  return stream.str();
}

// Overwrites one 32-bit word, low byte first, counting from the chunk header: words 0 to 3 are the
// header, 4 the stride, 5 the vertex count, 6 the index count. The string must reach past that
// word.
std::string WithWord(std::string bytes, size_t word, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[4 * word + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

class PrimitiveBadStream : public ::testing::TestWithParam<BadStreamCase> {};

TEST_P(PrimitiveBadStream, ThrowsAndLeavesThePrimitiveAsItWas) {
  TgrPrimitive p;
  p.SetFormat(pfTriangleFan | pfPosition2 | pfColor3);
  p.SetVertexCount(2);
  // Two vertices of 2 position and 3 colour floats make these ten values.
  p.Vertices = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  p.SetIndexCount(2);
  p.Indices = {1, 0};
  p.TimeValue = 77;
  const Snapshot before = Take(p);
  std::istringstream stream(GetParam().bytes);
  try {
    p.ReadFromStream(stream, true);
    // Reached only when nothing was thrown. It records a failure and returns from the test, so the
    // snapshot is then not compared.
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
  // Reading is all or nothing: a stream that breaks off in the middle of the vertices must not
  // leave the new counts beside the old data.
  EXPECT_TRUE(Take(p) == before);
}

const char* const kEarlyEnd = "Stream read error: the stored primitive ends early";

// The cuts fall in the 16-byte header (10), in the fields that end at byte 36 (30) and one byte
// before the full 72 (71). The patched cases keep the full length and change only a count.
INSTANTIATE_TEST_SUITE_P(
    Streams, PrimitiveBadStream,
    ::testing::Values(BadStreamCase{"Empty", "", kEarlyEnd},
                      BadStreamCase{"InsideTheHeader", StoredTriangle().substr(0, 10), kEarlyEnd},
                      BadStreamCase{"InsideThePayloadFields", StoredTriangle().substr(0, 30), kEarlyEnd},
                      BadStreamCase{"OneByteShortOfTheVertices", StoredTriangle().substr(0, 71), kEarlyEnd},
                      // A count that would ask for gigabytes meets the stream's real end first.
                      BadStreamCase{"HugeVertexCount", WithWord(StoredTriangle(), 5, 0x7FFFFFFF), kEarlyEnd},
                      BadStreamCase{"NegativeVertexCount", WithWord(StoredTriangle(), 5, -3),
                                    "Invalid primitive in stream: vertex count -3 refused: negative"},
                      BadStreamCase{"NegativeIndexCount", WithWord(StoredTriangle(), 6, -1),
                                    "Invalid primitive in stream: index count -1 refused: negative"},
                      BadStreamCase{"HugeIndexCount", WithWord(StoredTriangle(), 6, kMaxStreamIndexCount + 1),
                                    "Invalid primitive in stream: index count 4194305 refused: over the limit of 4194304 "
                                    "(a stored primitive carries no index data)"}),
    [](const ::testing::TestParamInfo<BadStreamCase>& info) { return std::string(info.param.name); });

TEST(MasterChuncer, AReusedChuncerStartsWithThePreviousSizeAndEndsWithItsOwn) {
  std::stringstream stream;
  stream << "xy";  // the first chunk starts at position 2
  TMasterChuncer chuncer(&stream);
  chuncer.BeginChunk(5, 6, 7);
  // Start is the stream position at BeginChunk, so a chunk need not begin at 0. Its size counts
  // the header too: 16 + 4 = 20, which puts the end at 22.
  EXPECT_EQ(chuncer.Start(), 2);
  stream << "abcd";
  chuncer.EndChunk();
  EXPECT_EQ(chuncer.Header().Size, 20);
  EXPECT_EQ(stream.tellp(), 22);

  chuncer.BeginChunk(8, 9, 10);
  // The size is not known until EndChunk, so until then the header carries the last chunk's 20.
  // EndChunk goes back to write 16 + 8 = 24 and then returns to the end, 22 + 24 = 46.
  EXPECT_EQ(Words(stream.str().substr(22)), (std::vector<int32_t>{20, 8, 9, 10}));
  stream << "12345678";
  chuncer.EndChunk();
  EXPECT_EQ(stream.tellp(), 46);  // at the end of the chunk's payload
  const std::string bytes = stream.str();
  EXPECT_EQ(Words(bytes.substr(2, 16)), (std::vector<int32_t>{20, 5, 6, 7}));
  EXPECT_EQ(bytes.substr(18, 4), "abcd");
  EXPECT_EQ(Words(bytes.substr(22, 16)), (std::vector<int32_t>{24, 8, 9, 10}));
  EXPECT_EQ(bytes.substr(38), "12345678");
}

TEST(MasterChuncer, WithoutAStreamNothingIsWritten) {
  TMasterChuncer chuncer;
  chuncer.BeginChunk(1, 2, 3);
  chuncer.EndChunk();
  // The id stays 0 because BeginChunk without a stream does not take over its arguments either.
  EXPECT_EQ(chuncer.Header().Id, 0);
  EXPECT_EQ(chuncer.Stream(), nullptr);
}

TEST(MasterChuncer, AFailedWriteThrows) {
  std::stringstream stream;
  stream.setstate(std::ios::badbit);
  TMasterChuncer chuncer(&stream);
  EXPECT_THROW(chuncer.BeginChunk(1, 2, 3), platform::Error);
}

}  // namespace
}  // namespace moxa::gr
