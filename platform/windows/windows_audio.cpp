#include "platform/windows/win32.h"

#include "platform/audio.h"
#include "platform/debug.h"

namespace moxa::platform {
namespace {

class SilentAudio final : public Audio {
 public:
  bool Init() override {
    DebugOutput("No sound: not yet on Windows");
    return false;
  }
  bool Start() override { return false; }
  uint32_t StreamCreateFile(const std::string&) override { return 0; }
  bool Play(uint32_t) override { return false; }
  uint32_t ChannelGetPosition(uint32_t) override { return 0; }
  bool Playing(uint32_t) override { return false; }
  bool Stop() override { return false; }
  bool Free() override { return false; }
};

}  // namespace

void PreloadSoundLibrary() {}

Audio& SystemAudio() {
  static SilentAudio audio;
  return audio;
}

}  // namespace moxa::platform
