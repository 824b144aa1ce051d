#include "runtime/replay.h"

#include <cmath>
#include <string>

#include "platform/debug.h"
#include "runtime/dispatch.h"
#include "runtime/part_table.h"
#include "runtime/timing.h"

namespace moxa::runtime {

int64_t FrameAtOrAfter(double seconds, int fps) {
  constexpr double kFrameSlack = 1e-6;
  return static_cast<int64_t>(std::ceil(seconds * fps - kFrameSlack));
}

TShowReplay::TShowReplay(platform::Counter& counter, platform::Audio& audio) : counter_(counter), audio_(audio) {}

void TShowReplay::SaveStartState() { startState_.Save(); }

void TShowReplay::Release() { startState_.Release(); }

void TShowReplay::ReplayTo(const TPartTable& partTable, const sync::TMp3SyncTokenizer& syncReader,
                           double stepHundredths, int64_t frame, const std::function<void()>& beginFrame) {
  for (int index = 0; index < partTable.Count(); ++index) partTable.At(index)->Rewind();
  startState_.Restore();
  // Primed as the program primes its clock: frame 0 at time 0 with one step's delta.
  TTiming clock(counter_, audio_);
  clock.SetFixedStep(stepHundredths);
  clock.Advance();
  clock.Advance();
  clock.Reset();
  gr::TgrDrawlessScope drawless;
  for (int64_t done = 0; done < frame; ++done) {
    if (beginFrame) beginFrame();
    DispatchFrame(partTable, syncReader, clock, clock.Delta(), clock.Time(), TFrameKind::Replayed);
    clock.Advance();
  }
  if (frame > 0) platform::DebugOutput("Replayed " + std::to_string(frame) + " frames without drawing");
  // Frame `frame` itself starts with the same update before the caller draws it.
  if (beginFrame) beginFrame();
}

}  // namespace moxa::runtime
