// The soundtrack in a browser: one <audio> element per stream, made from the
// file's bytes in the data package. The position is the element's
// currentTime (it advances in steps of about 10 ms). A browser starts sound
// only after the user has clicked or pressed a key on the page; the page
// asks for that click before it starts the program.
#include <cmath>

#include "platform/audio.h"
#include "platform/web/page_calls.h"

namespace moxa::platform {
namespace {

constexpr double kBytesPerSecond = 176400.0;

class PageAudio : public Audio {
 public:
  bool Init() override { return moxa_audio_available() != 0; }
  bool Start() override { return true; }
  uint32_t StreamCreateFile(const std::string& fileName) override {
    return static_cast<uint32_t>(moxa_audio_create(fileName.c_str()));
  }
  bool Play(uint32_t stream) override { return stream != 0 && moxa_audio_play(Handle(stream), 0.0) != 0; }
  uint32_t ChannelGetPosition(uint32_t stream) override {
    if (stream == 0) return 0;
    return static_cast<uint32_t>(std::floor(moxa_audio_position(Handle(stream)) * kBytesPerSecond));
  }
  bool Playing(uint32_t stream) override { return stream != 0 && moxa_audio_playing(Handle(stream)) != 0; }
  bool Stop() override {
    moxa_audio_stop_all();
    return true;
  }
  bool Free() override {
    moxa_audio_free_all();
    return true;
  }
  bool SetPosition(uint32_t stream, double seconds) override {
    return stream != 0 && moxa_audio_seek(Handle(stream), seconds < 0.0 ? 0.0 : seconds) != 0;
  }
  bool Pause(uint32_t stream) override { return stream != 0 && moxa_audio_pause(Handle(stream), 1) != 0; }
  bool Resume(uint32_t stream) override { return stream != 0 && moxa_audio_pause(Handle(stream), 0) != 0; }

 private:
  static int Handle(uint32_t stream) { return static_cast<int>(stream); }
};

}  // namespace

void PreloadSoundLibrary() {}

Audio& SystemAudio() {
  static PageAudio audio;
  return audio;
}

}  // namespace moxa::platform
