/*
 * Turns integers, floats and chunk headers into little-endian bytes on a stream and back. Each
 * field ends up in WriteUInt32 or ReadUInt32, which hand four bytes to the checked helpers, so a
 * failed field throws at once. A chunk is written by BeginChunk, then the caller's payload, then
 * EndChunk, which goes back to patch the size.
 */
#include "gr/chunc_format.h"

#include <cstring>

#include "platform/error.h"

namespace moxa::gr {
namespace {

void WriteBytes(std::ostream& stream, const unsigned char* bytes, std::streamsize count) {
  stream.write(reinterpret_cast<const char*>(bytes), count);
  if (!stream) throw platform::Error("Stream write error");
}

void ReadBytes(std::istream& stream, unsigned char* bytes, std::streamsize count) {
  stream.read(reinterpret_cast<char*>(bytes), count);
  // A read cut short by the stream's end leaves the tail of bytes unset, so the count decides.
  if (stream.gcount() != count) throw platform::Error("Stream read error");
}

}  // namespace

TMasterChuncer::TMasterChuncer(std::ostream* stream) { SetStream(stream); }

void TMasterChuncer::SetStream(std::ostream* stream) { stream_ = stream; }

void TMasterChuncer::BeginChunk(int32_t id, int32_t param1, int32_t param2) {
  if (stream_ == nullptr) return;
  header_.Id = id;
  header_.Param1 = param1;
  header_.Param2 = param2;
  start_ = stream_->tellp();
  // tellp answers -1 for a failed stream.
  if (start_ < 0) throw platform::Error("Stream write error");
  WriteChunkHeader(*stream_, header_);
}

void TMasterChuncer::EndChunk() {
  if (stream_ == nullptr) return;
  const std::streamoff end = stream_->tellp();
  if (end < 0) throw platform::Error("Stream write error");
  // With start_ at 100 and 20 payload bytes the end is 136 and Size 36, header included.
  header_.Size = static_cast<int32_t>(end - start_);
  stream_->seekp(start_);
  WriteChunkHeader(*stream_, header_);
  // Without this seek the next write would overwrite the payload behind the header.
  stream_->seekp(end);
  if (!*stream_) throw platform::Error("Stream write error");
}

void WriteUInt32(std::ostream& stream, uint32_t value) {
  // Shifting makes the order independent of the host: 0x12345678 is written as 78 56 34 12.
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 24)};
  WriteBytes(stream, bytes, 4);
}

void WriteInt32(std::ostream& stream, int32_t value) { WriteUInt32(stream, static_cast<uint32_t>(value)); }

void WriteFloat(std::ostream& stream, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteUInt32(stream, bits);
}

void WriteChunkHeader(std::ostream& stream, const TChunkHeader& header) {
  WriteInt32(stream, header.Size);
  WriteInt32(stream, header.Id);
  WriteInt32(stream, header.Param1);
  WriteInt32(stream, header.Param2);
}

uint32_t ReadUInt32(std::istream& stream) {
  unsigned char b[4];
  ReadBytes(stream, b, 4);
  // Each byte is widened first, since shifting a promoted int by 24 could reach its sign bit.
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

int32_t ReadInt32(std::istream& stream) { return static_cast<int32_t>(ReadUInt32(stream)); }

float ReadFloat(std::istream& stream) {
  const uint32_t bits = ReadUInt32(stream);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TChunkHeader ReadChunkHeader(std::istream& stream) {
  TChunkHeader header;
  header.Size = ReadInt32(stream);
  header.Id = ReadInt32(stream);
  header.Param1 = ReadInt32(stream);
  header.Param2 = ReadInt32(stream);
  return header;
}

}  // namespace moxa::gr
