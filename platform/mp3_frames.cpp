#include "platform/mp3_frames.h"

#include <algorithm>
#include <string_view>

namespace moxa::platform {
namespace {

// Kilobits per second by bit-rate index, for MPEG-1 and for MPEG-2 / 2.5.
constexpr int kBitRates[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                  {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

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

std::optional<Mp3FrameHeader> ParseMp3FrameHeader(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5, 1: reserved
  const int layer = (h[1] >> 1) & 3;    // 1: layer III
  const int bitRateIndex = h[2] >> 4;
  const int rateIndex = (h[2] >> 2) & 3;
  if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3) return std::nullopt;
  const bool mpeg1 = version == 3;
  Mp3FrameHeader frame;
  frame.SampleRate = kSampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  frame.BitRate = kBitRates[mpeg1 ? 0 : 1][bitRateIndex] * 1000;
  frame.Channels = (h[3] >> 6) == 3 ? 1 : 2;
  frame.SamplesPerFrame = mpeg1 ? 1152 : 576;
  frame.Bytes = (mpeg1 ? 144 : 72) * frame.BitRate / frame.SampleRate + ((h[2] & 2) != 0 ? 1 : 0);
  return frame;
}

std::optional<Mp3Stream> FindMp3Stream(const uint8_t* data, size_t size) {
  if (data == nullptr) return std::nullopt;
  const size_t start = TagLength(data, size);
  for (size_t at = start; at < size && size - at >= 4; ++at) {
    const std::optional<Mp3FrameHeader> frame = ParseMp3FrameHeader(data + at);
    if (!frame) continue;
    const size_t next = at + static_cast<size_t>(frame->Bytes);
    // Fewer than four bytes left is the data's end, cut off in a header.
    if (next < size && size - next >= 4 && !ParseMp3FrameHeader(data + next)) continue;
    const int padding = (data[at + 2] & 2) != 0 ? 1 : 0;
    return Mp3Stream{at,           frame->SampleRate, frame->Channels, frame->BitRate, frame->Bytes - padding,
                     frame->SamplesPerFrame};
  }
  return std::nullopt;
}

namespace {

// The same stream's frame: the format the decoder was opened for (each MPEG
// version has rates of its own).
bool SameKind(const Mp3FrameHeader& frame, const Mp3Stream& stream) {
  return frame.SampleRate == stream.SampleRate && frame.Channels == stream.Channels;
}

// The frame at data[at...] when it is one of the stream's and is followed by
// another, or by the data's end.
std::optional<Mp3FrameHeader> ChainedFrame(const uint8_t* data, size_t size, size_t at, const Mp3Stream& stream) {
  if (size - at < 4) return std::nullopt;
  const std::optional<Mp3FrameHeader> frame = ParseMp3FrameHeader(data + at);
  if (!frame || !SameKind(*frame, stream)) return std::nullopt;
  const size_t next = at + static_cast<size_t>(frame->Bytes);
  if (next >= size || size - next < 4) return frame;
  const std::optional<Mp3FrameHeader> following = ParseMp3FrameHeader(data + next);
  if (!following || !SameKind(*following, stream)) return std::nullopt;
  return frame;
}

// Whether the frame at h (of `bytes`) is a Xing or Info frame: the
// encoder's notes on the stream (frame count, delay) in a frame of silence,
// after the header, its checksum and the side information.
bool InfoFrame(const uint8_t* h, size_t bytes, const Mp3FrameHeader& frame) {
  const bool mpeg1 = frame.SamplesPerFrame == 1152;
  const size_t sideInfo = mpeg1 ? (frame.Channels == 1 ? 17 : 32) : (frame.Channels == 1 ? 9 : 17);
  const size_t at = 4 + ((h[1] & 1) == 0 ? 2 : 0) + sideInfo;
  if (bytes < at + 4) return false;
  const std::string_view tag(reinterpret_cast<const char*>(h + at), 4);
  return tag == "Xing" || tag == "Info";
}

}  // namespace

Mp3FrameRuns FindMp3FrameRuns(const uint8_t* data, size_t size, const Mp3Stream& stream) {
  Mp3FrameRuns runs;
  size_t frames = 0;
  size_t at = stream.FirstFrame;
  // The encoder's notes are no sound, and no damage either.
  if (const std::optional<Mp3FrameHeader> first = ChainedFrame(data, size, at, stream);
      first && InfoFrame(data + at, size - at, *first))
    at += static_cast<size_t>(first->Bytes);
  while (at < size) {
    std::optional<Mp3FrameHeader> frame = ChainedFrame(data, size, at, stream);
    if (!frame) {
      ++at;
      continue;
    }
    Mp3FrameRuns::Run run{at, at, frames};
    if (!runs.Runs.empty()) runs.SkippedBytes += at - runs.Runs.back().End;
    // Within a run a frame's header is enough: the frame before damage (or
    // before a tag at the end) is still sound.
    while (frame) {
      run.End = std::min(size, run.End + static_cast<size_t>(frame->Bytes));
      ++frames;
      frame = run.End < size && size - run.End >= 4 ? ParseMp3FrameHeader(data + run.End) : std::nullopt;
      if (frame && !SameKind(*frame, stream)) frame.reset();
    }
    runs.FrameBytes += run.End - run.Begin;
    runs.Frames = frames;
    runs.Runs.push_back(run);
    at = run.End;
  }
  return runs;
}

}  // namespace moxa::platform
