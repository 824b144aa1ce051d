#pragma once
// MPEG audio layer III frames as both desktop decoders need them: what one
// header says, where a file's first frame starts (after an ID3v2 tag), and
// where its runs of frames lie: the damage between them (skipped, counted
// and said), whether the file is MP3 data at all, and how much sound it
// holds (to reserve the decoded samples once). The bytes are outside input:
// nothing is read outside them, whatever they hold.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace moxa::platform {

struct Mp3FrameHeader {
  int SampleRate = 0;       // 8000 to 48000
  int Channels = 0;         // 1 or 2
  int BitRate = 0;          // bits per second
  int Bytes = 0;            // the frame's length with its padding
  int SamplesPerFrame = 0;  // per channel: 1152 (MPEG-1) or 576
};

// The layer III header at h[0..3]; none when the four bytes are not one
// (another layer, a reserved field, a free-format bit rate).
std::optional<Mp3FrameHeader> ParseMp3FrameHeader(const uint8_t* h);

struct Mp3Stream {
  size_t FirstFrame = 0;  // offset of the first frame's header
  int SampleRate = 0;     // 8000 to 48000
  int Channels = 0;       // 1 or 2
  int BitRate = 0;        // bits per second of the first frame
  int FrameBytes = 0;     // the first frame's length without padding
  int SamplesPerFrame = 0;  // per channel: 1152 (MPEG-1) or 576
};

// The first layer III frame whose header is valid and is followed by another
// valid header where its length says, or by the end of the data (it may be
// cut off within the frame or the next header); none when there is no such
// frame.
std::optional<Mp3Stream> FindMp3Stream(const uint8_t* data, size_t size);

// The runs of frames in the data from `stream`'s first frame on (past a
// Xing or Info frame there: the encoder's notes, no sound), and the bytes
// between them (damage). A run starts at a header with the first frame's
// rate and channels (and so its MPEG version) followed by another such
// header, or the data's end, where its length says; it goes on while the
// next such header is where the last frame ends.
struct Mp3FrameRuns {
  struct Run {
    size_t Begin = 0, End = 0;  // data[Begin, End): whole frames
    size_t FramesBefore = 0;    // frames in the runs before this one
  };
  std::vector<Run> Runs;
  size_t Frames = 0;        // in all runs
  size_t FrameBytes = 0;    // in all runs
  size_t SkippedBytes = 0;  // between runs
  // Most of the data from the first frame on is frames: MP3 data, not
  // something else (a WAV file, say) in which a few bytes read as frames.
  bool MostlyFrames(size_t size, const Mp3Stream& stream) const {
    return FrameBytes > 0 && FrameBytes >= (size - stream.FirstFrame) / 2;
  }
  // The sound's length in sample frames (per channel), to reserve.
  size_t SampleFrames(const Mp3Stream& stream) const { return Frames * static_cast<size_t>(stream.SamplesPerFrame); }
};
Mp3FrameRuns FindMp3FrameRuns(const uint8_t* data, size_t size, const Mp3Stream& stream);

}  // namespace moxa::platform
