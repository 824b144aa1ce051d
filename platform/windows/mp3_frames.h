#pragma once
// What the system's MP3 codec must be told before it decodes a file: where
// the first MPEG audio layer III frame starts (after an ID3v2 tag) and that
// frame's sample rate, channels and bit rate. The bytes are outside input:
// nothing is read outside them, whatever they hold.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace moxa::platform::windows {

struct Mp3Stream {
  size_t FirstFrame = 0;  // offset of the first frame's header
  int SampleRate = 0;     // 8000 to 48000
  int Channels = 0;       // 1 or 2
  int BitRate = 0;        // bits per second of the first frame
  int FrameBytes = 0;     // the first frame's length without padding
};

// The first layer III frame whose header is valid and is followed by another
// valid header where its length says, or by the end of the data (it may be
// cut off within the frame or the next header); none when there is no such
// frame.
std::optional<Mp3Stream> FindMp3Stream(const uint8_t* data, size_t size);

}  // namespace moxa::platform::windows
