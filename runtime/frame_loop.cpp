/*
 * Runs the show frame by frame through the host's steps until the host asks to stop, and primes
 * the clock before the first one.
 */
#include "runtime/frame_loop.h"

#include "platform/audio.h"
#include "runtime/timing.h"

namespace moxa::runtime {

bool RunFrame(TTiming& clock, TFrameHost& host) {
  host.ProcessMessages();
  host.UpdateViewport();
  host.BeginFrame();
  const float frameDelta = clock.Delta();
  // Read before Advance moves the clock, so Dispatch and FrameDrawn get the time of the same
  // frame.
  const double demoTime = clock.Time();
  host.Dispatch(frameDelta, demoTime);
  if (!host.HoldsFrame()) clock.Advance();
  host.FrameDrawn(demoTime);
  host.Present();
  host.Yield();
  return !host.Terminated() && !host.Finished();
}

void RunFrameLoop(TTiming& clock, TFrameHost& host) {
  while (RunFrame(clock, host)) {
  }
}

void StartClock(TTiming& clock, platform::Audio& audio, uint32_t stream, bool play) {
  clock.Advance();
  clock.Advance();
  clock.Reset();
  if (!play) return;
  audio.Play(stream);
  clock.SetFollowAudio(true);
}

}  // namespace moxa::runtime
