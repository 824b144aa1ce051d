#pragma once
// The soundtrack's audio module: six operations of the demo's audio library
// (open the output, start output, create a stream from a file, the stream's
// position, stop, free) plus Play, which starts a stream's playback at demo
// time 0. Callers never test the results: without a device or a file the demo
// runs the same, with stream handle 0.
#include <cstdint>
#include <string>

namespace moxa::platform {

class Audio {
 public:
  virtual ~Audio() = default;
  // Opens the output device: 44100 Hz, 16-bit stereo. False when it cannot.
  virtual bool Init() = 0;
  virtual bool Start() = 0;
  // A stream handle, 0 on failure (no device, no file, undecodable file).
  virtual uint32_t StreamCreateFile(const std::string& fileName) = 0;
  // Starts the stream's playback from its beginning. False for handle 0.
  virtual bool Play(uint32_t stream) = 0;
  // Bytes of 16-bit stereo 44.1 kHz sound played so far (seconds x 176400), 0 for handle 0.
  virtual uint32_t ChannelGetPosition(uint32_t stream) = 0;
  virtual bool Stop() = 0;
  virtual bool Free() = 0;
};

// The real module over SDL2_mixer.
Audio& SystemAudio();

}  // namespace moxa::platform
