#pragma once
// The frame loop and the clock's start, apart from what the steps do, so the
// order can be checked with fakes.
//
// One frame, in this order; the body runs at least once and the exit test
// comes after the frame, so an Escape queued during loading still gets one
// frame drawn and presented:
//   1. ProcessMessages            (Escape, window close set the terminated flag)
//   2. UpdateViewport             (canvas: UpdateFromCanvas, Action)
//      BeginFrame                 (hook: e.g. bind an offscreen target)
//   3. frame delta = clock.Delta(), demo time = clock.Time()
//   4. Dispatch(frame delta, demo time)
//   5. clock.Advance(), unless the host HoldsFrame (a paused show: the
//      frame showed the held picture and the clock stands still)
//      FrameDrawn(demo time)      (hook: e.g. read the frame back)
//   6. Present
//   7. Yield                      (the rest of the time slice)
//   8. stop when Terminated() or Finished()
#include <cstdint>

namespace moxa::platform {
class Audio;
struct InputEvent;
}  // namespace moxa::platform
namespace moxa::sync {
class TMp3SyncTokenizer;
}

namespace moxa::runtime {

class TTiming;

class TFrameHost {
 public:
  virtual ~TFrameHost() = default;
  virtual void ProcessMessages() = 0;
  virtual void UpdateViewport() = 0;
  virtual void BeginFrame() {}
  virtual void Dispatch(float frameDelta, double demoTime) = 0;
  virtual void FrameDrawn(double /*demoTime*/) {}
  virtual void Present() = 0;
  virtual void Yield() = 0;
  virtual bool Terminated() const = 0;
  // True when the host wants no further frame (a capture that reached its end).
  virtual bool Finished() const { return false; }
  // Asked after Dispatch: true when the frame dispatched nothing new and the
  // clock must not move (a paused show).
  virtual bool HoldsFrame() const { return false; }
};

// What a run can add to each frame (capture uses it). Every member has a
// do-nothing default.
class TFrameHook {
 public:
  virtual ~TFrameHook() = default;
  // Each key press and click of the frame's message step, in order, before
  // the frame is drawn.
  virtual void Input(const platform::InputEvent& /*input*/) {}
  // Asked at Dispatch: true when the hook draws the frame itself (a paused
  // show's held picture) instead of the parts; DrawHeld then does it.
  virtual bool HoldsFrame() const { return false; }
  virtual void DrawHeld() {}
  // Once, at the end of start-up: context current, parts built, clock primed;
  // `syncReader` is the script the show runs and outlives the run.
  virtual void Started(const sync::TMp3SyncTokenizer& /*syncReader*/) {}
  // Asked once after Started: the show frame the run starts at; the frames
  // before it are replayed without drawing (runtime/replay.h). Negative: the
  // program's own choice (its start option).
  virtual int64_t StartFrame() const { return -1; }
  // A fixed surface size instead of the window's drawable; false: none. The
  // picture is letterboxed in it (gr::PictureRect) like in the window.
  virtual bool ViewSize(int* /*width*/, int* /*height*/) const { return false; }
  // After the viewport is set, before the parts draw.
  virtual void BeginFrame() {}
  // After the parts drew and the clock advanced, before Present.
  virtual void EndFrame(int /*drawableWidth*/, int /*drawableHeight*/) {}
  // Asked after EndFrame: false when the window is not to be presented this
  // frame (a capture shows only some of its frames in the window).
  virtual bool PresentsFrame() const { return true; }
  // True: no further frame.
  virtual bool Done() const { return false; }
  // Asked when the message step took an end request (Escape, a close
  // request): false keeps the program running (the hook asks the user
  // first, e.g. about unsaved edits).
  virtual bool MayEnd() { return true; }
};

void RunFrameLoop(TTiming& clock, TFrameHost& host);
// One frame of the loop, steps 1 to 7; false when the loop ends there (step
// 8). A browser calls it once per animation frame instead of RunFrameLoop.
bool RunFrame(TTiming& clock, TFrameHost& host);

// The end of start-up: Advance twice (the first swallows the loading time),
// Reset, so the first frame is at demo time 0 with the short delta between the
// two advances; then the soundtrack's playback starts at that same moment,
// unless `play` is false, and the clock follows it from then on.
void StartClock(TTiming& clock, platform::Audio& audio, uint32_t stream, bool play);

}  // namespace moxa::runtime
