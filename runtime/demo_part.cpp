/*
 * Base behaviour the parts share: it keeps the latest delivered sync value and turns the demo time
 * into the time since the part's first Render.
 */
#include "runtime/demo_part.h"

namespace moxa::runtime {

void TDemoPart::Setup(const TDemoContext& context, const void* /*params*/) { Context = context; }

void TDemoPart::SetSyncValue(float value) { SyncValue = value; }

void TDemoPart::Rewind() {
  SyncValue = 0.0f;
  LocalTime = 0.0;
  FirstRenderTime = 0.0;
}

void TDemoPart::Render(uint32_t /*clearMask*/, float /*frameDelta*/, double demoTime) {
  if (FirstRenderTime == 0.0) FirstRenderTime = demoTime;
  LocalTime = demoTime - FirstRenderTime;
}

}  // namespace moxa::runtime
