#pragma once
// The system's MP3 codec through ACM: a file's MP3 frames converted chunk by
// chunk into 44.1 kHz 16-bit stereo. Shared by the player
// (windows_audio.cpp), which decodes well ahead of playback on a thread of
// its own, and by the soundtrack's analysis (windows_sound_decoder.cpp).
#include "platform/windows/win32.h"

#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/windows/mp3_frames.h"

namespace moxa::platform::windows {

constexpr int kPcmRate = 44100;
constexpr int kPcmBytesPerFrame = 4;  // 16-bit stereo

// 44.1 kHz 16-bit stereo: what the codec is asked for and waveOut plays.
WAVEFORMATEX PcmFormat();

// Takes each piece of converted sound; false when it wants no more.
using PcmSink = std::function<bool(const uint8_t* data, size_t size)>;

class Mp3Decoder {
 public:
  Mp3Decoder() = default;
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;
  ~Mp3Decoder();

  // False with the reason in `why` when the codec cannot convert this stream.
  bool Open(const Mp3Stream& mp3, std::string* why);

  // Converts data[from, size) into `sink` until the data ends, the sink
  // wants no more, a conversion fails or `cancel` is set.
  void Run(const uint8_t* data, size_t size, size_t from, const PcmSink& sink, const std::atomic<bool>& cancel);

 private:
  bool Convert(uint8_t* input, size_t size, uint8_t* output, size_t outputSize, bool last, size_t* used,
               size_t* produced);

  HACMSTREAM stream_ = nullptr;
};

}  // namespace moxa::platform::windows
