#pragma once
// What the page's program adds to each frame: it tells the page about every
// frame drawn (Module.onFrame(showFrame, demoTime), while the buffer still
// holds it, so the page can read it back) and, in fixed-step mode
// ("?capture&from=S&to=T"), starts at the first frame at or after S (the
// frames before are replayed without drawing, as the desktop capture does),
// draws into a 640 x 480 picture and ends after the last frame before T.
#include <cstdint>
#include <optional>

#include "runtime/frame_loop.h"

namespace moxa::web {

class TPageHook : public runtime::TFrameHook {
 public:
  // `fixedStepFps` 0: the show runs on the clock, from its first frame.
  TPageHook(int fixedStepFps, double fromSeconds, std::optional<double> toSeconds);

  void Started(const sync::TMp3SyncTokenizer& syncReader) override;
  int64_t StartFrame() const override;
  bool ViewSize(int* width, int* height) const override;
  void EndFrame(int drawableWidth, int drawableHeight) override;
  bool Done() const override;

 private:
  int fps_;
  double from_;
  std::optional<double> to_;
  int64_t nextFrame_ = 0;
  int64_t endFrame_ = -1;  // one past the last frame; -1: no end
};

}  // namespace moxa::web
