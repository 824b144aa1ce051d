#include "runtime/dispatch.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "platform/debug.h"
#include "runtime/demo_part.h"
#include "runtime/part_table.h"
#include "runtime/timing.h"
#include "sync/demo_sync.h"

namespace moxa::runtime {
namespace {

void WriteDemoTime(double demoTime) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", demoTime);
  platform::DebugOutput(text);
}

// Delivers the channel's dots that fell due in [from, till), in file order.
void DeliverChannel(const sync::TSyncDemo& model, int32_t channelNumber, double from, double till, TDemoPart& part) {
  const int32_t channelIndex = channelNumber - 1;
  const sync::TSyncDot* dot = nullptr;
  // Each search resumes after the dot the last one found (same dots, same order).
  std::size_t position = 0;
  while (sync::FindDueDot(model, channelIndex, dot, from, till, position)) {
    if (!dot->Values.empty()) part.SetSyncValue(dot->Values[0]);
    // Where + 0.0001 no longer changes a huge Frame, still step past the dot so the walk ends.
    from = std::fmax(dot->Frame + 0.0001, std::nextafter(dot->Frame, std::numeric_limits<double>::infinity()));
  }
}

}  // namespace

void DispatchFrame(const TPartTable& partTable, const sync::TMp3SyncTokenizer& syncReader, const TTiming& clock,
                   float frameDelta, double demoTime, TFrameKind kind) {
  const sync::TSyncDemo& model = syncReader.SyncModel;
  uint32_t clearMask = kFirstPartClearMask;
  for (size_t index = 0; index < model.Parts.size(); ++index) {
    if (!sync::PartIsLive(model, static_cast<int32_t>(index), clock.Time())) continue;
    if (kind == TFrameKind::Drawn) WriteDemoTime(demoTime);
    const sync::TPart& scriptPart = model.Parts[index];
    TDemoPart* part = partTable.Find(scriptPart.Name);
    if (part == nullptr) continue;
    for (const int32_t channelNumber : scriptPart.ChannelNumbers) {
      const double from = clock.Time() - static_cast<double>(clock.Delta());
      DeliverChannel(model, channelNumber, from, clock.Time(), *part);
    }
    part->Render(clearMask, frameDelta, demoTime);
    clearMask = 0;
  }
}

}  // namespace moxa::runtime
