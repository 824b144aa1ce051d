#pragma once
// The system's MP3 codec through ACM: a file's MP3 frames converted chunk by
// chunk into 16-bit PCM at the file's own rate and channels (codecs convert
// MP3 to nothing else: the player makes 44.1 kHz stereo of it,
// platform/windows/pcm_convert.h). Shared by the player (windows_audio.cpp),
// which decodes well ahead of playback on a thread of its own, and by the
// soundtrack's analysis (windows_sound_decoder.cpp).
#include "platform/windows/win32.h"

#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mp3_frames.h"
#include "platform/windows/mp3_chunks.h"

namespace moxa::platform::windows {

// 16-bit PCM at `rate` Hz with `channels` channels.
WAVEFORMATEX PcmFormat(int rate, int channels);

// The runs of frames to convert: the codec never sees the damage between
// them, which it might not read past.
std::vector<ByteRange> FrameRanges(const Mp3FrameRuns& runs);

class Mp3Decoder {
 public:
  Mp3Decoder() = default;
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;
  ~Mp3Decoder();

  // False with the reason in `why` when the codec cannot convert this stream.
  bool Open(const Mp3Stream& mp3, std::string* why);
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }

  // Converts the ranges of `data` (the runs of frames, FindMp3FrameRuns)
  // into `sink` until they end, the sink wants no more, a conversion fails
  // (the sound ends there) or `cancel` is set. False, with the reason in
  // `why`, when the codec stops taking bytes.
  bool Run(const uint8_t* data, const std::vector<ByteRange>& ranges, const PcmSink& sink,
           const std::atomic<bool>& cancel, std::string* why);

 private:
  bool Convert(uint8_t* input, size_t size, uint8_t* output, size_t outputSize, bool last, size_t* used,
               size_t* produced);

  HACMSTREAM stream_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
};

}  // namespace moxa::platform::windows
