#include "platform/windows/mp3_frames.h"

namespace moxa::platform::windows {
namespace {

struct FrameHeader {
  int SampleRate = 0;
  int Channels = 0;
  int BitRate = 0;
  int Bytes = 0;          // without padding
  bool Padding = false;
};

// Kilobits per second by bit-rate index, for MPEG-1 and for MPEG-2 / 2.5.
constexpr int kBitRates[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                  {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

std::optional<FrameHeader> ParseHeader(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5, 1: reserved
  const int layer = (h[1] >> 1) & 3;    // 1: layer III
  const int bitRateIndex = h[2] >> 4;
  const int rateIndex = (h[2] >> 2) & 3;
  if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3) return std::nullopt;
  const bool mpeg1 = version == 3;
  FrameHeader frame;
  frame.SampleRate = kSampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  frame.BitRate = kBitRates[mpeg1 ? 0 : 1][bitRateIndex] * 1000;
  frame.Channels = (h[3] >> 6) == 3 ? 1 : 2;
  frame.Padding = (h[2] & 2) != 0;
  frame.Bytes = (mpeg1 ? 144 : 72) * frame.BitRate / frame.SampleRate;
  return frame;
}

// The length of an ID3v2 tag at the start (its size is four 7-bit bytes),
// 0 when there is none.
size_t TagLength(const uint8_t* data, size_t size) {
  if (size < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return 0;
  for (int i = 6; i < 10; ++i)
    if ((data[i] & 0x80) != 0) return 0;
  const size_t body = (size_t{data[6]} << 21) | (size_t{data[7]} << 14) | (size_t{data[8]} << 7) | data[9];
  const size_t footer = (data[5] & 0x10) != 0 ? 10 : 0;
  return 10 + body + footer;
}

}  // namespace

std::optional<Mp3Stream> FindMp3Stream(const uint8_t* data, size_t size) {
  if (data == nullptr) return std::nullopt;
  const size_t start = TagLength(data, size);
  for (size_t at = start; at < size && size - at >= 4; ++at) {
    const std::optional<FrameHeader> frame = ParseHeader(data + at);
    if (!frame) continue;
    const size_t next = at + static_cast<size_t>(frame->Bytes) + (frame->Padding ? 1 : 0);
    // Fewer than four bytes left is the data's end, cut off in a header.
    if (next < size && size - next >= 4 && !ParseHeader(data + next)) continue;
    return Mp3Stream{at, frame->SampleRate, frame->Channels, frame->BitRate, frame->Bytes};
  }
  return std::nullopt;
}

}  // namespace moxa::platform::windows
