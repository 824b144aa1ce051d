#pragma once
// DispatchFrame draws one frame of the show: it walks the sync script's parts
// in file order (so script order is drawing order) and, for each part live at
// the clock's Time (start < t < stop):
//   1. writes the demo time to the debug channel ("%.15g", no line end),
//      unless the frame is replayed (it draws nothing: a seek replays
//      thousands of frames, and the lines would bury the drawn ones);
//   2. finds the demo part of that name in the table (case-insensitive, first
//      match); a name not in the table skips the script part entirely;
//   3. for each of its channel references in order, delivers the first value
//      of every dot with previous frame time <= Frame < Time (previous frame
//      time = Time - Delta), one after another in file order, moving the
//      window's start 0.0001 past each delivered dot; a dot without values
//      delivers nothing and the walk goes on with the next dot;
//   4. calls Render(clear mask, frameDelta, demoTime): the mask is
//      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT (0x4100) for the first part
//      rendered in the frame and 0 for every later one.
// Keeps no state between calls. The caller reads frameDelta and demoTime from
// the clock just before the call and advances the clock after it.
// A channel number outside the script's channels throws platform::Error
// "List index out of bounds (<number - 1>)"; start-up rules that out with
// sync::ValidateChannelReferences.
#include <cstdint>

namespace moxa::sync {
class TMp3SyncTokenizer;
}

namespace moxa::runtime {

class TPartTable;
class TTiming;

constexpr uint32_t kFirstPartClearMask = 0x4100;  // GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT

enum class TFrameKind { Drawn, Replayed };

void DispatchFrame(const TPartTable& partTable, const sync::TMp3SyncTokenizer& syncReader, const TTiming& clock,
                   float frameDelta, double demoTime, TFrameKind kind = TFrameKind::Drawn);

}  // namespace moxa::runtime
