/*
 * Keeps the frame counter and turns it into times for the page. In fixed-step mode Started sets
 * the range, EndFrame advances through it and Done tests it, so Started must come first.
 */
#include "web/page_hook.h"

#include <algorithm>
#include <cmath>

#include "platform/web/page.h"
#include "runtime/replay.h"
#include "sync/demo_sync.h"

namespace moxa::web {

TPageHook::TPageHook(int fixedStepFps, double fromSeconds, std::optional<double> toSeconds)
    : fps_(fixedStepFps), from_(fromSeconds), to_(toSeconds) {}

void TPageHook::Started(const sync::TMp3SyncTokenizer& syncReader) {
  if (fps_ <= 0) return;
  double end = 0.0;
  for (const sync::TPart& part : syncReader.SyncModel.Parts) end = std::max(end, part.StopTime / 100.0);
  const double to = to_.value_or(end);
  nextFrame_ = StartFrame();
  // An end before the start becomes an empty range, so Done holds at once.
  endFrame_ = std::max(nextFrame_, runtime::FrameAtOrAfter(to, fps_));
}

int64_t TPageHook::StartFrame() const { return fps_ > 0 ? runtime::FrameAtOrAfter(from_, fps_) : -1; }

bool TPageHook::ViewSize(int* width, int* height) const {
  if (fps_ <= 0) return false;
  *width = 640;
  *height = 480;
  return true;
}

void TPageHook::EndFrame(int /*drawableWidth*/, int /*drawableHeight*/) {
  // In hundredths of a second: frame 90 at 60 fps gives 150; on the clock it is 0.
  const double time = fps_ > 0 ? static_cast<double>(nextFrame_) * 100.0 / fps_ : 0.0;
  platform::NotifyFrame(nextFrame_, time);
  ++nextFrame_;
}

bool TPageHook::Done() const { return endFrame_ >= 0 && nextFrame_ >= endFrame_; }

}  // namespace moxa::web
