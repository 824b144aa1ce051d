/*
 * Plays music files through SDL_mixer and reports each stream's position as a byte count. Init
 * opens the device; until then no stream can be created, and handle 0 finds no entry, so the
 * stream calls return false or 0. The mixer plays one music at a time, so at most one map entry is
 * running, and entries that are not answer from their stored time. Free stops and releases
 * everything, after which Init can open the device again.
 */
#include "platform/audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace moxa::platform {
namespace {

constexpr int kRate = 44100;
constexpr int kBytesPerFrame = 4;  // 16-bit stereo

// A stream is a Mix_Music. Its play position comes from SDL_mixer when the
// decoder can tell it, otherwise from the time since Play (frozen by Stop and
// by Pause; moved by SetPosition).
struct Stream {
  // Owned by the stream map's entry; released in Free.
  Mix_Music* music = nullptr;
  bool started = false;
  bool running = false;
  bool paused = false;
  uint64_t startTicks = 0;
  double stoppedAt = 0.0;
  double pausedAt = 0.0;
};

class MixerAudio final : public Audio {
 public:
  ~MixerAudio() override { Free(); }

  bool Init() override {
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3);
    // A failed open undoes the two earlier steps in reverse order, so a later Init starts afresh.
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 2048) != 0) {
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    open_ = true;
    return true;
  }

  bool Start() override {
    if (open_) Mix_ResumeMusic();
    return open_;
  }

  uint32_t StreamCreateFile(const std::string& fileName) override {
    if (!open_) return 0;
    Mix_Music* music = Mix_LoadMUS(fileName.c_str());
    if (music == nullptr) return 0;
    // Handles count up from 1 and Free does not reset the counter, so a handle kept from before
    // Free finds nothing instead of a newer stream.
    const uint32_t handle = nextHandle_++;
    streams_[handle].music = music;
    return handle;
  }

  bool Play(uint32_t handle) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || Mix_PlayMusic(stream->music, 0) != 0) return false;
    for (auto& entry : streams_) entry.second.running = false;
    stream->started = stream->running = true;
    stream->startTicks = SDL_GetPerformanceCounter();
    return true;
  }

  uint32_t ChannelGetPosition(uint32_t handle) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || !stream->started) return 0;
    return ToBytes(Seconds(*stream));
  }

  bool Stop() override {
    if (!open_) return false;
    // Must come before Mix_HaltMusic: Halt asks the mixer for the position, and a mixer already
    // silent would look like a stream that had played out.
    for (auto& entry : streams_) Halt(entry.second);
    Mix_HaltMusic();
    return true;
  }

  bool SetPosition(uint32_t handle, double seconds) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || !stream->started) return false;
    seconds = std::max(seconds, 0.0);
    const double duration = Mix_MusicDuration(stream->music);
    // Example: in a 200 s stream, a seek to 250 s stores 200 s, which then reads as 35280000
    // bytes. A negative duration means the decoder cannot tell it, and the seek goes ahead
    // unchecked.
    if (duration >= 0.0 && seconds >= duration) {
      if (stream->running) Mix_HaltMusic();
      stream->running = false;
      stream->stoppedAt = duration;
      stream->pausedAt = duration;
      return true;
    }
    // Mix_SetMusicPosition moves the music now playing, so a stopped or played-out stream has to
    // be started again first.
    if ((!stream->running || Mix_PlayingMusic() == 0) && !Restart(*stream)) return false;
    Mix_SetMusicPosition(seconds);
    SetClock(*stream, seconds);
    return true;
  }

  bool Pause(uint32_t handle) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || !stream->started) return false;
    if (stream->paused) return true;
    // Taken before the flag is set, because Seconds returns the old pausedAt once paused is true.
    stream->pausedAt = Seconds(*stream);
    stream->paused = true;
    if (stream->running) Mix_PauseMusic();
    return true;
  }

  bool Resume(uint32_t handle) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || !stream->started) return false;
    if (!stream->paused) return true;
    stream->paused = false;
    if (stream->running) Mix_ResumeMusic();
    // Keeps the pause out of the elapsed time: after 5 s held at 12 s, the start is placed 12 s
    // before now, not 17.
    SetClock(*stream, stream->pausedAt);
    return true;
  }

  bool Free() override {
    if (!open_) return false;
    // Stop does nothing once open_ is false, so the flag is cleared last; the musics are freed
    // while the mixer is still open.
    Stop();
    for (auto& entry : streams_) Mix_FreeMusic(entry.second.music);
    streams_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
    return true;
  }

 private:
  Stream* Find(uint32_t handle) {
    auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : &it->second;
  }

  // Plays a halted or played-out stream again from its start, held when paused.
  bool Restart(Stream& stream) {
    if (Mix_PlayMusic(stream.music, 0) != 0) return false;
    for (auto& entry : streams_) entry.second.running = false;
    stream.running = true;
    if (stream.paused) Mix_PauseMusic();
    return true;
  }

  static void SetClock(Stream& stream, double seconds) {
    // Backdates the start so that Elapsed gives `seconds` now. If that is longer than the counter
    // has run, the unsigned difference wraps, and the subtraction in Elapsed wraps it back.
    stream.startTicks = SDL_GetPerformanceCounter() -
                        static_cast<uint64_t>(seconds * static_cast<double>(SDL_GetPerformanceFrequency()));
    if (stream.paused) stream.pausedAt = seconds;
  }

  static double Elapsed(const Stream& stream) {
    return static_cast<double>(SDL_GetPerformanceCounter() - stream.startTicks) /
           static_cast<double>(SDL_GetPerformanceFrequency());
  }

  // A finished stream stays at its end, as a played-out stream does.
  static double Seconds(const Stream& stream) {
    // The stream's own flags come first, because Mix_PlayingMusic speaks for whichever music the
    // mixer holds, not for this stream.
    if (!stream.running) return stream.stoppedAt;
    if (stream.paused) return stream.pausedAt;
    if (Mix_PlayingMusic() == 0) {
      const double duration = Mix_MusicDuration(stream.music);
      if (duration >= 0.0) return duration;
    } else {
      const double decoded = Mix_GetMusicPosition(stream.music);
      if (decoded >= 0.0) return decoded;
    }
    return Elapsed(stream);
  }

  static void Halt(Stream& stream) {
    if (!stream.running) return;
    stream.stoppedAt = Seconds(stream);
    stream.running = false;
  }

  // Whole sample frames, saturated at the 32-bit limit of the position.
  static uint32_t ToBytes(double seconds) {
    // Rounding down before multiplying keeps the result on a frame boundary: 0.00003 s is 1.323
    // frames, so 1 frame and 4 bytes.
    const double bytes = std::floor(seconds * kRate) * kBytesPerFrame;
    // Written as a negation so that NaN gives 0 too.
    if (!(bytes > 0.0)) return 0;
    // The largest multiple of 4 that fits 32 bits, reached after about 6 h 45 min; converting a
    // larger double would be undefined.
    if (bytes >= 4294967292.0) return 4294967292u;
    return static_cast<uint32_t>(bytes);
  }

  bool open_ = false;
  uint32_t nextHandle_ = 1;
  std::map<uint32_t, Stream> streams_;
};

}  // namespace

// Built on the first call and destroyed at normal program exit, when the destructor calls Free.
Audio& SystemAudio() {
  static MixerAudio audio;
  return audio;
}

}  // namespace moxa::platform
