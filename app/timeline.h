#pragma once
// Dev mode's timeline drawn under an overlay scope, in the rows of a
// TTimelineLayout (app/timeline_view.h), over the stretch of the show in
// view:
//   the ruler: seconds, labelled as far apart as their labels need, down to
//     one tick per frame;
//   the waveform: the soundtrack's loudness envelope, one column per pixel,
//     the detected onsets as faint marks over it;
//   the beat grid: a line per beat and fainter ones per row between beats,
//     over every row below the ruler, beat numbers along the waveform's top;
//   a bar per part (its colour from its name), labelled with the name where
//     the row is tall enough; the selected one brighter, outlined, and
//     labelled with its start and stop;
//   a row per channel with a tick per dot, the selected channel's row shaded,
//     selected dots brighter and wider;
//   the loop range shaded, its marks, and the time shown as a white line.
// Without an analysis there is no waveform, no onset and no grid.
#include <optional>
#include <string>

#include "app/overlay.h"
#include "app/timeline_view.h"

namespace moxa::analysis {
struct TAnalysis;
}
namespace moxa::sync {
struct TSyncDemo;
}

namespace moxa::app {

struct TTimelineState {
  double Seconds = 0.0;  // the time shown
  std::optional<double> LoopStart, LoopEnd;
  bool Looping = false;
  TTimeRange Range;                                 // in view
  const analysis::TAnalysis* Analysis = nullptr;  // none: no waveform, no grid
  int RowsPerBeat = 1;
  TTimelineSelection Selection;
};

void DrawTimeline(const TOverlay& overlay, const TTextPainter& text, const TTimelineLayout& layout,
                  const TTimelineState& state, const sync::TSyncDemo& model);

// The ruler's label for a time, with as many decimals as `step` needs.
std::string RulerLabel(double seconds, double step);

}  // namespace moxa::app
