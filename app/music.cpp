// The soundtrack: opened at the end of start-up, following pause, resume and
// seek unless muted.
#include "app/program.h"

#include "platform/audio.h"
#include "runtime/timing.h"

namespace moxa::app {

// The results are not tested: without a device or a file the stream handle
// is 0 and the show runs the same.
void TDemoProgram::OpenSoundtrack() {
  if (options_.NoSound) return;
  audioOpen_ = true;
  audio_.Init();
  audio_.Start();
  stream_ = audio_.StreamCreateFile(kSoundtrackFileName);
}

void TDemoProgram::PauseMusic(bool paused) {
  if (options_.Mute) return;
  if (paused)
    audio_.Pause(stream_);
  else
    audio_.Resume(stream_);
}

double TDemoProgram::MusicNow() const {
  constexpr double kBytesPerHundredth = 176400.0 / 100.0;
  if (!options_.Mute && stream_ != 0 && audio_.Playing(stream_))
    return audio_.ChannelGetPosition(stream_) / kBytesPerHundredth;
  return clock_->Time();
}

void TDemoProgram::MoveMusicTo(double hundredths) {
  if (!options_.Mute) audio_.SetPosition(stream_, hundredths / 100.0);
}

}  // namespace moxa::app
