#pragma once
// Chunks in a byte stream: a 16-byte header of four little-endian signed 32-bit
// fields (Size, Id, Param1, Param2) followed by the payload, where Size counts
// the bytes from the header's first byte to the chunk's end. TMasterChuncer
// writes the header at BeginChunk and fills in Size at EndChunk, so the stream
// must allow repositioning. One chuncer handles one open chunk at a time.
//
// The little-endian field readers and writers below are shared with the
// primitive's stream format. A stream that ends early throws
// platform::Error("Stream read error"); a failed write throws
// platform::Error("Stream write error").
#include <cstdint>
#include <istream>
#include <ostream>

namespace moxa::gr {

struct TChunkHeader {
  int32_t Size = 0;
  int32_t Id = 0;
  int32_t Param1 = 0;
  int32_t Param2 = 0;
};

class TMasterChuncer {
 public:
  // The stream is not owned; without one the chuncer writes nothing.
  explicit TMasterChuncer(std::ostream* stream = nullptr);

  void SetStream(std::ostream* stream);
  // Writes Header with the new Id and parameters at the current position. Its
  // Size is whatever Header held (0 at first, the previous chunk's size on reuse).
  void BeginChunk(int32_t id, int32_t param1, int32_t param2);
  // Rewrites the header with the chunk's real size and returns to the chunk's end.
  void EndChunk();

  std::streamoff Start() const { return start_; }
  const TChunkHeader& Header() const { return header_; }
  std::ostream* Stream() const { return stream_; }

 private:
  std::streamoff start_ = 0;
  TChunkHeader header_;
  std::ostream* stream_ = nullptr;
};

void WriteInt32(std::ostream& stream, int32_t value);
void WriteUInt32(std::ostream& stream, uint32_t value);
void WriteFloat(std::ostream& stream, float value);
void WriteChunkHeader(std::ostream& stream, const TChunkHeader& header);

int32_t ReadInt32(std::istream& stream);
uint32_t ReadUInt32(std::istream& stream);
float ReadFloat(std::istream& stream);
TChunkHeader ReadChunkHeader(std::istream& stream);

}  // namespace moxa::gr
