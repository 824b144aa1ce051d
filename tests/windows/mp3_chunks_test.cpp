// The loop that feeds the Windows codec chunk by chunk, with converters that
// stand in for it: every byte reaches the sink once and in order (a frame cut
// at a chunk's end leads the next chunk), and a converter that stops taking
// bytes ends the loop with an error instead of being given the same chunk for
// ever.
#include "platform/windows/mp3_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace moxa::platform::windows {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Counting(size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

// Copies the whole frames of `frameBytes` it is given to its output.
struct CopyingConverter {
  size_t frameBytes;
  Bytes* output;
  int* calls;
  bool operator()(uint8_t* input, size_t size, bool last, size_t* used, size_t* produced) const {
    ++*calls;
    *used = last ? size : size / frameBytes * frameBytes;
    std::copy_n(input, *used, output->begin());
    *produced = *used;
    return true;
  }
};

TEST(Mp3Chunks, EveryByteReachesTheSinkOnceAndInOrder) {
  struct Case {
    const char* name;
    size_t size;
    std::vector<ByteRange> ranges;
    size_t chunk, frame;
  };
  const Case cases[] = {
      {"whole chunks", 64, {{0, 64}}, 16, 4},
      {"a frame cut at every chunk's end", 100, {{0, 100}}, 16, 5},
      {"from an offset, the last chunk short", 1000, {{37, 1000}}, 64, 7},
      {"ranges with gaps, one empty, one across chunks", 250, {{3, 10}, {20, 20}, {30, 130}, {200, 250}}, 16, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = Counting(c.size);
    Bytes expected;
    for (const ByteRange& range : c.ranges)
      expected.insert(expected.end(), data.begin() + static_cast<std::ptrdiff_t>(range.Begin),
                      data.begin() + static_cast<std::ptrdiff_t>(range.End));
    Bytes output(c.chunk), got;
    int calls = 0;
    const std::atomic<bool> cancel{false};
    std::string why;
    EXPECT_TRUE(ConvertChunks(
        data.data(), c.ranges, c.chunk, CopyingConverter{c.frame, &output, &calls}, output.data(),
        [&got](const uint8_t* pcm, size_t size) {
          got.insert(got.end(), pcm, pcm + size);
          return true;
        },
        cancel, &why));
    EXPECT_EQ(got, expected);
    EXPECT_LE(calls, static_cast<int>(expected.size() / (c.chunk - c.frame) + 2));
  }
}

TEST(Mp3Chunks, TheLoopEndsWhenTheConverterTakesNothingTheSinkIsFullOrItIsCancelled) {
  const Bytes data = Counting(4096);
  const std::vector<ByteRange> all = {{0, data.size()}}, cut = {{0, 10}};
  Bytes output(64);
  const std::atomic<bool> running{false}, cancelled{true};
  int calls = 0;
  const ChunkConverter stuck = [&calls](uint8_t*, size_t, bool, size_t* used, size_t* produced) {
    ++calls;
    *used = 0;
    *produced = 0;
    return true;
  };
  const PcmSink taking = [](const uint8_t*, size_t) { return true; };
  std::string why;
  EXPECT_FALSE(ConvertChunks(data.data(), all, 64, stuck, output.data(), taking, running, &why));
  EXPECT_EQ(calls, 1);
  EXPECT_NE(why.find("takes none of 64 bytes from 0 on"), std::string::npos) << why;

  // Stuck only at the end, on a frame cut short: the sound ends there.
  calls = 0;
  EXPECT_TRUE(ConvertChunks(data.data(), cut, 64, stuck, output.data(), taking, running, &why));
  EXPECT_EQ(calls, 1);

  int full = 0;
  calls = 0;
  const PcmSink fullAfterOne = [&full](const uint8_t*, size_t) { return ++full < 1; };
  EXPECT_TRUE(ConvertChunks(data.data(), all, 64, CopyingConverter{4, &output, &calls}, output.data(),
                            fullAfterOne, running, &why));
  EXPECT_EQ(calls, 1);

  calls = 0;
  EXPECT_TRUE(ConvertChunks(data.data(), all, 64, CopyingConverter{4, &output, &calls}, output.data(),
                            taking, cancelled, &why));
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace moxa::platform::windows
