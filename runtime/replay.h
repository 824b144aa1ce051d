#pragma once
// TShowReplay: the fast way to any moment of the show. Everything that builds
// up frame by frame (the knot's slide, the dot's steps, the sync values
// delivered so far, each part's local time, the OpenGL state the parts leave
// for the next frame) is rebuilt by running the dispatch from demo time 0 at a
// fixed step, exactly as a capture at that step runs it, but with the drawing
// entry points silenced (gr/drawless.h): the parts run their one code path and
// no pixel is made.
//
// Use: SaveStartState once, with the context current, at the point where the
// show's first frame would start (after start-up, before frame 0). Then
// ReplayTo(frame) leaves parts and OpenGL state as a fixed-step run has them
// at the start of show frame `frame`; the caller then puts its clock on that
// frame (TTiming::SeekFrame) and draws it for real, which gives the frame that
// run draws, byte for byte, as long as every frame starts by clearing (what
// the first live part's clear mask does). Frame 0 is the show's start.
//
// The replayed frames write nothing to the debug channel; the replay as a
// whole writes "Replayed <n> frames without drawing" when n > 0.
//
// `beginFrame` runs before each replayed frame's dispatch, as the frame loop
// runs the viewport update, and once more at the end for frame `frame`
// itself; it may be empty.
#include <cstdint>
#include <functional>

#include "gr/drawless.h"

namespace moxa::platform {
class Audio;
class Counter;
}  // namespace moxa::platform
namespace moxa::sync {
class TMp3SyncTokenizer;
}

namespace moxa::runtime {

class TPartTable;

// The first frame at or after `seconds` at `fps` frames per second (a time a
// hair past a frame, from decimal rounding, still lands on that frame).
int64_t FrameAtOrAfter(double seconds, int fps);

class TShowReplay {
 public:
  // `counter` and `audio` only satisfy the replay clock's constructor; the
  // fixed step never reads them.
  TShowReplay(platform::Counter& counter, platform::Audio& audio);

  void SaveStartState();
  // Releases the saved state while the context still exists.
  void Release();

  // Rewinds every part of the table, restores the start state and runs the
  // dispatch of frames 0 .. frame - 1 at `stepHundredths` per frame.
  void ReplayTo(const TPartTable& partTable, const sync::TMp3SyncTokenizer& syncReader, double stepHundredths,
                int64_t frame, const std::function<void()>& beginFrame = {});

 private:
  platform::Counter& counter_;
  platform::Audio& audio_;
  gr::TgrSavedState startState_;
};

}  // namespace moxa::runtime
