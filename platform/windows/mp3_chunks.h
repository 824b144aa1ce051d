#pragma once
// The loop that feeds a file's MP3 bytes to a converter (the system's codec,
// platform/windows/mp3_decoder.h) chunk by chunk, apart from the codec so it
// is tested on any system: bytes a chunk leaves unused (a frame cut at its
// end) lead the next one, and a converter that stops taking bytes ends the
// loop with an error instead of spinning on the same chunk for ever.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace moxa::platform::windows {

// Takes each piece of converted sound; false when it wants no more.
using PcmSink = std::function<bool(const uint8_t* data, size_t size)>;

// Converts input[0, size) into `output` (`last`: no bytes follow): false when
// the conversion fails; else the bytes it used and produced.
using ChunkConverter = std::function<bool(uint8_t* input, size_t size, bool last, size_t* used, size_t* produced)>;

// Bytes of the file to convert: data[Begin, End).
struct ByteRange {
  size_t Begin = 0, End = 0;
};

// Feeds the ranges of `data`, one after the other as if they were one (the
// runs of frames without the damage between them), through `convert` in
// chunks of `chunkBytes`, each chunk's sound into `sink`, until the data ends, the sink wants no more, a
// conversion fails (the sound ends there) or `cancel` is set. False, with
// the reason in `why`, when a chunk converts with no byte used and no sound
// made: the converter would be given the same chunk again.
bool ConvertChunks(const uint8_t* data, const std::vector<ByteRange>& ranges, size_t chunkBytes,
                   const ChunkConverter& convert, const uint8_t* output, const PcmSink& sink,
                   const std::atomic<bool>& cancel, std::string* why);

}  // namespace moxa::platform::windows
