#include "platform/audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/debug.h"
#include "platform/linux/mixer_library.h"

namespace moxa::platform {
namespace {

constexpr int kRate = 44100;
constexpr int kBytesPerFrame = 4;  // 16-bit stereo

// What the listener hears of the music, kept by the mixer's post-mix hook on
// the audio thread: the music frames handed to the device since the music
// (re)started at `base` seconds, the size of the last buffer and when it was
// handed over. That buffer plays from then on, so the heard position is the
// frames handed out less the last buffer, plus what of it has played since
// (at most all of it): it advances smoothly between the device's buffer fills.
class HeardMusic {
 public:
  // The mixer's table, set before the hook is installed.
  void Use(const MixerFunctions* mix) { mix_ = mix; }
  void Restart(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    counting_ = true;
    base_ = seconds;
    framesMixed_ = lastBuffer_ = 0;
    lastTicks_ = 0;
  }
  void StopCounting() {
    std::lock_guard<std::mutex> lock(mutex_);
    counting_ = false;
  }
  // The post-mix hook (audio thread, after the music was mixed into `len` bytes).
  static void PostMix(void* self, Uint8* /*stream*/, int len) { static_cast<HeardMusic*>(self)->Mixed(len); }

  double Seconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (framesMixed_ == 0) return base_;
    const double since = static_cast<double>(SDL_GetPerformanceCounter() - lastTicks_) /
                         static_cast<double>(SDL_GetPerformanceFrequency());
    const double played = std::clamp(since * kRate, 0.0, static_cast<double>(lastBuffer_));
    return base_ + (static_cast<double>(framesMixed_ - lastBuffer_) + played) / kRate;
  }

 private:
  // A paused or finished music mixes nothing, so such buffers do not count.
  void Mixed(int len) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!counting_ || mix_->Mix_PlayingMusic() == 0 || mix_->Mix_PausedMusic() != 0) return;
    lastBuffer_ = len / kBytesPerFrame;
    framesMixed_ += lastBuffer_;
    lastTicks_ = SDL_GetPerformanceCounter();
  }

  const MixerFunctions* mix_ = nullptr;
  mutable std::mutex mutex_;
  bool counting_ = false;
  double base_ = 0.0;
  int64_t framesMixed_ = 0;
  int64_t lastBuffer_ = 0;
  uint64_t lastTicks_ = 0;
};

// A stream is a Mix_Music; one plays at a time (SDL_mixer has one music). Its
// position is the heard one while it runs, frozen by Stop and by Pause, moved
// by SetPosition.
struct Stream {
  Mix_Music* music = nullptr;
  bool started = false;
  bool running = false;
  bool paused = false;
  double stoppedAt = 0.0;
  double pausedAt = 0.0;
};

class MixerAudio final : public Audio {
 public:
  ~MixerAudio() override { Free(); }

  bool Init() override {
    if (open_) return true;
    mix_ = MixerLibrary();
    if (mix_ == nullptr) {
      DebugOutput("No sound: " + MixerLibraryError());
      return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    mix_->Mix_Init(MIX_INIT_MP3);
    if (mix_->Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 2048) != 0) {
      mix_->Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    heard_.Use(mix_);
    mix_->Mix_SetPostMix(&HeardMusic::PostMix, &heard_);
    open_ = true;
    return true;
  }

  bool Start() override {
    if (open_) mix_->Mix_ResumeMusic();
    return open_;
  }

  uint32_t StreamCreateFile(const std::string& fileName) override {
    if (!open_) return 0;
    Mix_Music* music = mix_->Mix_LoadMUS(fileName.c_str());
    if (music == nullptr) return 0;
    const uint32_t handle = nextHandle_++;
    streams_[handle].music = music;
    return handle;
  }

  bool Play(uint32_t handle) override {
    Stream* stream = Find(handle);
    if (stream == nullptr) return false;
    for (auto& entry : streams_) Halt(entry.second);
    // Counting restarts before the music does, so no buffer of it is missed.
    heard_.Restart(0.0);
    if (mix_->Mix_PlayMusic(stream->music, 0) != 0) {
      heard_.StopCounting();
      return false;
    }
    stream->started = stream->running = true;
    return true;
  }

  uint32_t ChannelGetPosition(uint32_t handle) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || !stream->started) return 0;
    return ToBytes(Seconds(*stream));
  }

  bool Playing(uint32_t handle) override {
    const Stream* stream = Find(handle);
    return stream != nullptr && stream->running && !stream->paused && mix_->Mix_PlayingMusic() != 0;
  }

  bool Stop() override {
    if (!open_) return false;
    for (auto& entry : streams_) Halt(entry.second);
    mix_->Mix_HaltMusic();
    return true;
  }

  bool SetPosition(uint32_t handle, double seconds) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || !stream->started) return false;
    seconds = std::max(seconds, 0.0);
    const double duration = mix_->Mix_MusicDuration(stream->music);
    if (duration >= 0.0 && seconds >= duration) {
      if (stream->running) mix_->Mix_HaltMusic();
      heard_.StopCounting();
      stream->running = false;
      stream->stoppedAt = duration;
      stream->pausedAt = duration;
      return true;
    }
    if ((!stream->running || mix_->Mix_PlayingMusic() == 0) && !Restart(*stream)) return false;
    heard_.Restart(seconds);
    mix_->Mix_SetMusicPosition(seconds);
    if (stream->paused) stream->pausedAt = seconds;
    return true;
  }

  bool Pause(uint32_t handle) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || !stream->started) return false;
    if (stream->paused) return true;
    stream->pausedAt = Seconds(*stream);
    stream->paused = true;
    if (stream->running) mix_->Mix_PauseMusic();
    return true;
  }

  bool Resume(uint32_t handle) override {
    Stream* stream = Find(handle);
    if (stream == nullptr || !stream->started) return false;
    if (!stream->paused) return true;
    stream->paused = false;
    if (stream->running) mix_->Mix_ResumeMusic();
    return true;
  }

  bool Free() override {
    if (!open_) return false;
    Stop();
    for (auto& entry : streams_) mix_->Mix_FreeMusic(entry.second.music);
    streams_.clear();
    mix_->Mix_SetPostMix(nullptr, nullptr);
    mix_->Mix_CloseAudio();
    mix_->Mix_Quit();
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
    for (auto& entry : streams_) Halt(entry.second);
    heard_.Restart(0.0);
    if (mix_->Mix_PlayMusic(stream.music, 0) != 0) {
      heard_.StopCounting();
      return false;
    }
    stream.running = true;
    if (stream.paused) mix_->Mix_PauseMusic();
    return true;
  }

  // A played-out stream stays at its end: nothing more is handed out.
  double Seconds(const Stream& stream) const {
    if (!stream.running) return stream.stoppedAt;
    if (stream.paused) return stream.pausedAt;
    return heard_.Seconds();
  }

  void Halt(Stream& stream) {
    if (!stream.running) return;
    stream.stoppedAt = Seconds(stream);
    stream.running = false;
    heard_.StopCounting();
  }

  // Whole sample frames, saturated at the 32-bit limit of the position.
  static uint32_t ToBytes(double seconds) {
    const double bytes = std::floor(seconds * kRate) * kBytesPerFrame;
    if (!(bytes > 0.0)) return 0;
    if (bytes >= 4294967292.0) return 4294967292u;
    return static_cast<uint32_t>(bytes);
  }

  const MixerFunctions* mix_ = nullptr;  // set by Init; used only while open
  HeardMusic heard_;
  bool open_ = false;
  uint32_t nextHandle_ = 1;
  std::map<uint32_t, Stream> streams_;
};

}  // namespace

void PreloadSoundLibrary() { MixerLibrary(); }

Audio& SystemAudio() {
  static MixerAudio audio;
  return audio;
}

}  // namespace moxa::platform
