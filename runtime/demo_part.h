#pragma once
// TDemoPart: the base of every effect of the show, and TDemoContext, the
// record of shared objects every part copies at set-up.
//
// Protocol: the content table constructs a part and calls Setup once; then,
// in each frame in which a script part naming it is live, the dispatch calls
// SetSyncValue for each due dot and Render once. Overrides call the base first.
// Rewind puts a part back to where Setup left it (a seek replays the show from
// demo time 0 after it), without loading anything again.
// All times are in hundredths of a second.
#include <cstdint>

namespace moxa::platform {
class Window;
}
namespace moxa::gr {
class TgrOpengl;
class TgrCanvas;
}  // namespace moxa::gr

namespace moxa::runtime {

// Refers to objects start-up owns for the whole run.
struct TDemoContext {
  platform::Window* Form = nullptr;
  gr::TgrOpengl* Device = nullptr;
  gr::TgrCanvas* Canvas = nullptr;
};

class TDemoPart {
 public:
  TDemoPart() = default;
  virtual ~TDemoPart() = default;
  TDemoPart(const TDemoPart&) = delete;
  TDemoPart& operator=(const TDemoPart&) = delete;

  // Copies the context; `params` is the part class's own record (or null), read during the call only.
  virtual void Setup(const TDemoContext& context, const void* params);
  virtual void SetSyncValue(float value);
  // clearMask: GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT for the first part drawn in a frame, else 0.
  virtual void Render(uint32_t clearMask, float frameDelta, double demoTime);
  // Forgets everything frames built up: the sync value, the local time and
  // the part's own frame-by-frame state. A part with such state overrides it.
  virtual void Rewind();

  float SyncValue = 0.0f;
  TDemoContext Context;
  // Since the first Render. A first Render at demo time 0 leaves FirstRenderTime at 0
  // ("not yet rendered"), so the next Render starts the local time again.
  double LocalTime = 0.0;
  double FirstRenderTime = 0.0;
};

}  // namespace moxa::runtime
