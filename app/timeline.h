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
// Without an analysis there is no waveform, no onset and no grid; without a
// beat found in it, no grid.
//
// The waveform, the onsets and the grid lines change only with the view, the
// layout, the analysis and the rows per beat: TTimelineCache keeps them drawn
// in a texture, made again when one of those changes, so a frame costs one
// textured quad for them instead of a quad per column and line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Boxes of one colour, blended over what lies below.
struct TTimelineLayer {
  std::vector<TBox> Boxes;
  TColor Color;
};

// The layers over the rectangle width x height at (left, top) as RGBA bytes,
// rows top first, colours multiplied by alpha: each box covers the pixels
// whose centres lie inside it, as OpenGL fills it.
std::vector<uint8_t> RasterizeLayers(const std::vector<TTimelineLayer>& layers, int left, int top, int width,
                                     int height);

class TTimelineCache {
 public:
  TTimelineCache() = default;
  ~TTimelineCache();
  TTimelineCache(const TTimelineCache&) = delete;
  TTimelineCache& operator=(const TTimelineCache&) = delete;

  // The analysis' layers over the rows from the waveform's top down.
  void Draw(const TOverlay& overlay, const TTimelineLayout& layout, const TTimeRange& range,
            const analysis::TAnalysis& analysis, int rowsPerBeat);

 private:
  // Everything the image depends on; the analysis by its address and its
  // vectors' storage, which a new analysis replaces.
  struct TKey {
    double Start = 0, End = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0, WaveTop = 0, WaveHeight = 0;
    const void* Analysis = nullptr;
    const void* Envelope = nullptr;
    size_t EnvelopeSize = 0;
    const void* Onsets = nullptr;
    size_t OnsetCount = 0;
    double Bpm = 0, FirstBeat = 0;
    int RowsPerBeat = 0;
    bool GridFound = false;
    bool operator==(const TKey& other) const;
  };
  void Upload(const std::vector<uint8_t>& image, int width, int height);

  GLuint texture_ = 0;
  TKey key_;
};

void DrawTimeline(const TOverlay& overlay, const TTextPainter& text, TTimelineCache& cache,
                  const TTimelineLayout& layout, const TTimelineState& state, const sync::TSyncDemo& model);

// The ruler's label for a time, with as many decimals as `step` needs.
std::string RulerLabel(double seconds, double step);

}  // namespace moxa::app
