#pragma once
// The soundtrack's audio module: six operations of the demo's audio library
// (open the output, start output, create a stream from a file, the stream's
// position, stop, free) plus Play, which starts a stream's playback at demo
// time 0, Playing, and the seeking and pausing dev mode needs (SetPosition,
// Pause, Resume). Callers never test the results: without a device or a file
// the demo runs the same, with stream handle 0.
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
  // The position the listener hears: what the decoder has handed out, less
  // what still waits in the audio device's buffer; it advances smoothly
  // between the device's buffer fills.
  virtual uint32_t ChannelGetPosition(uint32_t stream) = 0;
  // True while the stream plays: started, not stopped, paused or played out.
  virtual bool Playing(uint32_t stream) = 0;
  virtual bool Stop() = 0;
  virtual bool Free() = 0;
  // Moves a started stream's playback to `seconds` from its start (playing
  // again if it had played out; past its end it stays at its end). The
  // position then reads that time. A paused stream stays paused.
  virtual bool SetPosition(uint32_t /*stream*/, double /*seconds*/) { return false; }
  // Holds a started stream's playback and its position, and lets it go on.
  virtual bool Pause(uint32_t /*stream*/) { return false; }
  virtual bool Resume(uint32_t /*stream*/) { return false; }
};

// The real module over SDL2_mixer, which it opens at run time on its first
// Init (platform/linux/mixer_library.h). Without the library the show runs silent,
// with a debug line saying why.
Audio& SystemAudio();

// Opens SDL2_mixer ahead of the first Init, on any thread (start-up does it
// on its background worker, off the main thread's path to the first frame).
void PreloadSoundLibrary();

}  // namespace moxa::platform
