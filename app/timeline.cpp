/*
 * Draws a show's timeline, with time running left to right and the ruler, waveform, parts and
 * channels in rows below one another. DrawTimeline first has TTimelineCache put down the analysis
 * as one textured quad, remade through AnalysisLayers, RasterizeLayers and Upload only when its
 * key changes. The helpers then gather boxes and labels for the rest in a TBatch, and a second
 * batch puts the loop and the current time on top. TAcross carries the layout and visible range
 * between them and turns times into pixels. Part and dot times are hundredths of a second; the
 * range, marks and analysis use seconds.
 */
#include "app/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "analysis/analysis.h"
#include "sync/demo_sync.h"

namespace moxa::app {

using gr::GL;

namespace {

constexpr TColor kWaveColor{0.25f, 0.75f, 0.7f, 0.8f};
constexpr TColor kOnsetColor{1.0f, 0.6f, 0.2f, 0.45f};
constexpr TColor kBeatColor{1.0f, 1.0f, 0.6f, 0.35f};
constexpr TColor kRowColor{1.0f, 1.0f, 0.6f, 0.14f};
constexpr TColor kBeatLabelColor{1.0f, 1.0f, 0.6f, 0.8f};
constexpr TColor kRulerColor{0.85f, 0.85f, 0.85f, 1.0f};
constexpr TColor kDotColor{0.75f, 0.8f, 0.9f, 0.9f};
constexpr TColor kSelectedDotColor{1.0f, 0.9f, 0.2f, 1.0f};
constexpr TColor kSelectedRowColor{0.3f, 0.6f, 1.0f, 0.25f};
constexpr TColor kLoopColor{0.3f, 0.6f, 1.0f, 1.0f};
constexpr TColor kLabelColor{0.0f, 0.0f, 0.0f, 1.0f};

// A steady colour per part name, light enough over black.
TColor PartColor(const std::string& name) {
  // FNV-1a over the name's bytes. The cast to uint8_t gives bytes above 127 the same hash whether
  // char is signed or not.
  uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  // Maps one byte of the hash to 0.45 to 1.0, so no channel gets dark: a byte of 0 gives 0.45, 51
  // gives 0.56 and 255 gives 1.0.
  const auto channel = [&](int shift) { return 0.45f + static_cast<float>((hash >> shift) & 0xFF) / 255.0f * 0.55f; };
  return {channel(0), channel(8), channel(16), 0.95f};
}

// Places across the timeline on whole pixels (a one-pixel line at x lights
// pixel x), clamped to it (a bar that starts before the view starts at its
// left end).
struct TAcross {
  // Both members are references, so the layout and the range must outlive this object.
  const TTimelineLayout& Layout;
  const TTimeRange& Range;
  float X(double seconds) const {
    // Rounds down first, then clamps while still a double. With Left 10, Width 100 and a range of
    // 0 to 10 s, 2.57 s lies at 35.7 and gives 35. The upper bound is Left + Width, so a bar that
    // runs past the view fills it to its right end.
    const double x = std::floor(XAtTime(Range, Layout.Left, Layout.Width, seconds));
    return static_cast<float>(std::clamp(x, static_cast<double>(Layout.Left), static_cast<double>(Layout.Left + Layout.Width)));
  }
  // X moves times outside the view to its ends, so single marks need this test first or they would
  // pile up there.
  bool InView(double seconds) const { return seconds >= Range.Start && seconds <= Range.End; }
};

float F(int value) { return static_cast<float>(value); }

// What a frame draws, gathered so that it costs a few draws (llvmpipe's cost
// is mostly per draw, not per quad).
struct TBatch {
  std::vector<TColoredBox> Boxes;
  std::vector<TTextItem> Labels;
  void Fill(float x, float y, float width, float height, TColor color) { Boxes.push_back({{x, y, width, height}, color}); }
  void Fill(const std::vector<TBox>& boxes, TColor color) {
    for (const TBox& box : boxes) Boxes.push_back({box, color});
  }
  void Text(float x, float y, std::string text, TColor color) { Labels.push_back({x, y, std::move(text), color}); }
  // Labels go over all boxes of the same batch, whatever order they were added in. Something that
  // must cover labels needs a later batch.
  void Draw(const TOverlay& overlay, const TTextPainter& text) const {
    overlay.Fill(Boxes);
    text.Text(Labels);
  }
};

void Ruler(TBatch& batch, const TTextPainter& text, const TTimelineLayout& layout, const TAcross& across) {
  if (layout.RulerHeight <= 0) return;
  const TTimeRange& range = across.Range;
  const double labelWidth = text.CellWidth() * 8.0;
  const double step = RulerStep(range, layout.Width, labelWidth);
  // Five minor ticks per label where they keep 3 pixels apart (never within a frame).
  const double pixelsPerSecond = layout.Width / (range.End - range.Start);
  // A step of 1 s over 10 s in 800 pixels has 80 pixels per second, so fifths lie 16 pixels apart
  // and are drawn. The steps of 1/60 and 0.05 s stay undivided.
  const int minor = step > 0.05 && step / 5.0 * pixelsPerSecond >= 3.0 ? 5 : 1;
  const double tick = step / minor;
  std::vector<TBox> majors, minors;
  const float bottom = F(layout.RulerTop + layout.RulerHeight);
  const bool labels = layout.RulerHeight >= text.CellHeight();
  // Ticks are whole multiples of `tick` counted from time zero, so they stay on the same times as
  // the view scrolls, and no rounding error adds up. The 1e-9 keeps a tick lying right at the
  // range's start when the division comes out slightly too large.
  for (auto k = static_cast<long long>(std::ceil(range.Start / tick - 1e-9)); k * tick <= range.End; ++k) {
    const double at = static_cast<double>(k) * tick;
    const bool major = k % minor == 0;
    // Minor ticks stay below the labels' digits.
    const float height = major ? F(layout.RulerHeight) : std::min(2.0f, F(layout.RulerHeight));
    (major ? majors : minors).push_back({across.X(at), bottom - height, 1.0f, height});
    // A label that would run past the right end is left out; its tick stays.
    if (major && labels && across.X(at) + labelWidth <= layout.Left + layout.Width)
      batch.Text(across.X(at) + 2.0f, F(layout.RulerTop), RulerLabel(at, step), kRulerColor);
  }
  batch.Fill(majors, kRulerColor);
  batch.Fill(minors, {kRulerColor.R, kRulerColor.G, kRulerColor.B, 0.6f});
}

// The waveform's columns, centred on the row's middle.
std::vector<TBox> WaveBoxes(const TTimelineLayout& layout, const TAcross& across, const analysis::TAnalysis& analysis) {
  std::vector<TBox> boxes;
  if (layout.WaveHeight <= 0) return boxes;
  const std::vector<float> columns = WaveColumns(analysis, across.Range, layout.Width);
  boxes.reserve(columns.size());
  const float middle = F(layout.WaveTop) + F(layout.WaveHeight) / 2.0f;
  for (size_t column = 0; column < columns.size(); ++column) {
    // Loudness 1 fills the row's height. Quiet but not silent columns keep one pixel: 0.01 in a
    // row of 40 pixels would be 0.4 high and is raised to 1. Silent columns get no box.
    const float height = std::max(columns[column] * F(layout.WaveHeight), columns[column] > 0.0f ? 1.0f : 0.0f);
    if (height > 0.0f) boxes.push_back({F(layout.Left) + static_cast<float>(column), middle - height / 2.0f, 1.0f, height});
  }
  return boxes;
}

std::vector<TBox> OnsetBoxes(const TTimelineLayout& layout, const TAcross& across, const analysis::TAnalysis& analysis) {
  std::vector<TBox> boxes;
  if (layout.WaveHeight <= 0) return boxes;
  for (const double onset : OnsetsIn(analysis, across.Range))
    boxes.push_back({across.X(onset), F(layout.WaveTop), 1.0f, F(layout.WaveHeight)});
  return boxes;
}

// What the analysis puts on the timeline, bottom layer first: the waveform,
// the onsets, the rows between beats and the beats.
std::vector<TTimelineLayer> AnalysisLayers(const TTimelineLayout& layout, const TAcross& across,
                                           const analysis::TAnalysis& analysis, int rowsPerBeat) {
  // The order is the blending order, and the loop below picks the last two layers by index, 2 for
  // rows and 3 for beats, so a layer inserted before them means changing those numbers.
  std::vector<TTimelineLayer> layers = {{WaveBoxes(layout, across, analysis), kWaveColor},
                                        {OnsetBoxes(layout, across, analysis), kOnsetColor},
                                        {{}, kRowColor},
                                        {{}, kBeatColor}};
  const float top = F(layout.WaveTop), height = F(layout.Top + layout.Height - layout.WaveTop);
  // The waveform and onsets do not need a beat grid, so they are returned with the two grid layers
  // left empty.
  if (!analysis.grid_found) return layers;
  // Lines closer than 4 pixels are thinned. At 120 bpm with 4 rows per beat, 10 s over 800 pixels
  // puts beats 40 and rows 10 pixels apart, so both show. Over 40 s the rows would be 2.5 pixels
  // apart, so only the beats remain, 10 apart.
  for (const TGridLine& line : GridLines(across.Range, analysis.grid, rowsPerBeat, layout.Width, 4.0))
    layers[line.Beat ? 3 : 2].Boxes.push_back({across.X(line.Seconds), top, 1.0f, height});
  return layers;
}

void BeatLabels(TBatch& batch, const TTextPainter& text, const TTimelineLayout& layout, const TAcross& across,
                const analysis::TBeatGrid& grid) {
  if (layout.WaveHeight < text.CellHeight()) return;
  // Five cells are kept per number, and GridLines skips beats until that fits: with cells 8 pixels
  // wide and beats 10 pixels apart, every fourth beat is numbered, as 1, 5, 9. Numbers start at 1
  // on the grid's first beat, so the beat before it reads 0.
  const double labelGap = text.CellWidth() * 5.0;
  for (const TGridLine& line : GridLines(across.Range, grid, 1, layout.Width, labelGap))
    if (across.X(line.Seconds) + labelGap <= layout.Left + layout.Width)
      batch.Text(across.X(line.Seconds) + 2.0f, F(layout.WaveTop), std::to_string(line.Index + 1), kBeatLabelColor);
}

std::string PartLabel(const sync::TPart& part, bool selected) {
  if (!selected) return part.Name;
  char times[64];
  // Hundredths become seconds, so a stop of 2070 reads 20.70.
  std::snprintf(times, sizeof times, " %.2f - %.2f", part.StartTime / 100.0, part.StopTime / 100.0);
  return part.Name + times;
}

void Parts(TBatch& batch, const TTextPainter& text, const TTimelineLayout& layout, const TAcross& across,
           const sync::TSyncDemo& model, int selected) {
  if (layout.PartRows <= 0 || layout.PartRowHeight <= 0) return;
  // PartEdgeAt derives its rows from the same lanes and PartRow, so a bar is found by the mouse
  // position where it is drawn. Change the two together.
  const std::vector<int> lanes = PackedLanes(model);
  const int laneCount = lanes.empty() ? 0 : *std::max_element(lanes.begin(), lanes.end()) + 1;
  // Rows of one pixel have no gap between them.
  const float thickness = F(layout.PartRowHeight > 1 ? layout.PartRowHeight - 1 : 1);
  const bool labels = layout.PartRowHeight >= text.CellHeight();
  for (size_t index = 0; index < model.Parts.size(); ++index) {
    const sync::TPart& part = model.Parts[index];
    // Parts wholly outside the view are skipped here, because X would clamp both their ends to one
    // side and leave a sliver of one pixel there.
    if (part.StopTime / 100.0 < across.Range.Start || part.StartTime / 100.0 > across.Range.End) continue;
    const bool chosen = static_cast<int>(index) == selected;
    const float y = F(layout.PartTop + PartRow(layout, lanes, static_cast<int>(index), laneCount) * layout.PartRowHeight);
    const float from = across.X(part.StartTime / 100.0), to = across.X(part.StopTime / 100.0);
    TColor color = PartColor(part.Name);
    if (!chosen) color.A = 0.7f;
    // At least one pixel wide, so a very short part stays visible when zoomed out.
    batch.Fill(from, y, std::max(to - from, 1.0f), thickness, color);
    if (chosen) {
      // Top, bottom, left and right sides, all kept inside the bar. For a bar one pixel wide the
      // right side falls on the left one rather than before it.
      batch.Fill({{from, y, std::max(to - from, 1.0f), 1.0f}, {from, y + thickness - 1.0f, std::max(to - from, 1.0f), 1.0f},
                    {from, y, 1.0f, thickness}, {std::max(to - 1.0f, from), y, 1.0f, thickness}},
                   {1, 1, 1, 1});
    }
    if (!labels) continue;
    std::string label = PartLabel(part, chosen);
    // Unselected labels stay inside their bar; the selected one is read whole.
    const auto fit = static_cast<size_t>(std::max((to - from - 4.0f) / F(text.CellWidth()), 0.0f));
    if (!chosen) label.resize(std::min(label.size(), fit));
    batch.Text(from + 2.0f, y, label, chosen ? TColor{1, 1, 1, 1} : kLabelColor);
  }
}

bool DotSelected(const TTimelineSelection& selection, int channel, int dot) {
  return std::any_of(selection.Dots.begin(), selection.Dots.end(),
                     [&](const TTimelineSelection::TDot& d) { return d.Channel == channel && d.Dot == dot; });
}

void Channels(TBatch& batch, const TTimelineLayout& layout, const TAcross& across,
              const sync::TSyncDemo& model, const TTimelineSelection& selection) {
  if (layout.ChannelRows <= 0 || layout.ChannelRowHeight <= 0) return;
  const int channels = static_cast<int>(model.Channels.size());
  const float thickness = F(layout.ChannelRowHeight > 1 ? layout.ChannelRowHeight - 1 : 1);
  const auto rowTop = [&](int channel) {
    return F(layout.ChannelTop + ChannelRow(layout, channel, channels) * layout.ChannelRowHeight);
  };
  // An index outside the model's channels shades nothing. The shade is added before the dots so
  // that they stay visible over it.
  if (selection.Channel >= 0 && selection.Channel < channels)
    batch.Fill(F(layout.Left), rowTop(selection.Channel), F(layout.Width), F(layout.ChannelRowHeight), kSelectedRowColor);
  // Kept apart so that all selected dots are drawn after the plain ones and are not covered by
  // close neighbours.
  std::vector<TBox> ticks, chosen;
  for (int channel = 0; channel < channels; ++channel) {
    const std::vector<sync::TSyncDot>& dots = model.Channels[static_cast<size_t>(channel)].Dots;
    for (size_t dot = 0; dot < dots.size(); ++dot) {
      const double seconds = dots[dot].Frame / 100.0;
      if (!across.InView(seconds)) continue;
      if (DotSelected(selection, channel, static_cast<int>(dot)))
        chosen.push_back({across.X(seconds) - 1.0f, rowTop(channel), 3.0f, thickness});
      else
        ticks.push_back({across.X(seconds), rowTop(channel), 1.0f, thickness});
    }
  }
  batch.Fill(ticks, kDotColor);
  batch.Fill(chosen, kSelectedDotColor);
}

void LoopAndTime(TBatch& batch, const TTimelineLayout& layout, const TAcross& across,
                 const TTimelineState& state) {
  const float top = F(layout.Top), height = F(layout.Height);
  // Shading needs both marks in order, while a single mark still gets its line below. A loop
  // wholly outside the view has both ends clamped to the same side and so gets a width of zero.
  if (state.LoopStart && state.LoopEnd && *state.LoopEnd > *state.LoopStart) {
    const float from = across.X(*state.LoopStart), to = across.X(*state.LoopEnd);
    batch.Fill(from, top, to - from, height, {0.3f, 0.6f, 1.0f, state.Looping ? 0.3f : 0.12f});
  }
  for (const std::optional<double>& mark : {state.LoopStart, state.LoopEnd})
    if (mark && across.InView(*mark)) batch.Fill(across.X(*mark), top - 2, 1, height + 4, kLoopColor);
  // Added last and one pixel taller at each end than the loop marks, so it still shows when it
  // falls on one of them.
  if (across.InView(state.Seconds)) batch.Fill(across.X(state.Seconds), top - 3, 1, height + 6, {1, 1, 1, 1});
}

}  // namespace

std::string RulerLabel(double seconds, double step) {
  const auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-9; };
  // Takes the fewest decimals that write the step exactly, up to 3. A step of 0.25 is whole only
  // after multiplying by 100, so it gets 2 and 1.5 s reads 1.50; 1/60 never gets whole and gets 3.
  // The tolerance in `whole` absorbs products such as 0.1 * 10 that may be off by a rounding
  // error.
  const int decimals = whole(step) ? 0 : whole(step * 10) ? 1 : whole(step * 100) ? 2 : 3;
  char label[32];
  std::snprintf(label, sizeof label, "%.*f", decimals, seconds);
  return label;
}

TTimelineCache::~TTimelineCache() {
  // The function pointer is null when OpenGL's functions were not loaded. Otherwise the context
  // that owns the texture must still be current when the cache is destroyed.
  if (texture_ != 0 && GL.glDeleteTextures != nullptr) GL.glDeleteTextures(1, &texture_);
}

bool TTimelineCache::TKey::operator==(const TKey& other) const {
  // Compares addresses and sizes rather than the analysis' contents, which keeps the test cheap
  // enough for each frame. A field added to TKey has to be compared here too, or a change in it
  // would leave the old image in use.
  return Start == other.Start && End == other.End && Left == other.Left && Top == other.Top && Width == other.Width &&
         Height == other.Height && WaveTop == other.WaveTop && WaveHeight == other.WaveHeight &&
         Analysis == other.Analysis && Envelope == other.Envelope && EnvelopeSize == other.EnvelopeSize &&
         Onsets == other.Onsets && OnsetCount == other.OnsetCount && Bpm == other.Bpm && FirstBeat == other.FirstBeat &&
         RowsPerBeat == other.RowsPerBeat && GridFound == other.GridFound;
}

void TTimelineCache::Draw(const TOverlay& overlay, const TTimelineLayout& layout, const TTimeRange& range,
                          const analysis::TAnalysis& analysis, int rowsPerBeat) {
  const int top = layout.WaveTop, height = layout.Top + layout.Height - layout.WaveTop;
  if (height <= 0 || layout.Width <= 0) return;
  const TKey key{range.Start,       range.End,         layout.Left,           top,
                 layout.Width,      height,            layout.WaveTop,        layout.WaveHeight,
                 &analysis,         analysis.envelope.data(), analysis.envelope.size(), analysis.onsets.data(),
                 analysis.onsets.size(), analysis.grid.bpm, analysis.grid.first_beat, rowsPerBeat,
                 analysis.grid_found};
  if (texture_ == 0 || !(key == key_)) {
    const TAcross across{layout, range};
    // Boxes are in the overlay's coordinates; passing the left and top here moves them to the
    // image's own origin.
    Upload(RasterizeLayers(AnalysisLayers(layout, across, analysis, rowsPerBeat), layout.Left, top, layout.Width, height),
           layout.Width, height);
    key_ = key;
  }
  // The image holds colours already multiplied by their alpha.
  GL.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // With GL_SRC_ALPHA as the source factor the alpha would count twice: white at alpha 0.5 would
  // add 0.25 of light instead of 0.5.
  overlay.Draw(texture_, F(layout.Left), F(top), F(layout.Width), F(height));
  // Later draws get this function whatever was set before the call; the previous one is not saved.
  GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void TTimelineCache::Upload(const std::vector<uint8_t>& image, int width, int height) {
  // Texture state and pixel storage live on two separate stacks, so both are pushed, and each
  // needs its pop below. The caller's texture binding and unpack settings come back unchanged.
  GL.glPushAttrib(GL_TEXTURE_BIT);
  GL.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  if (texture_ == 0) GL.glGenTextures(1, &texture_);
  GL.glBindTexture(GL_TEXTURE_2D, texture_);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The default minifying filter reads mipmaps, and none are made here, so the texture would count
  // as incomplete. Nearest also keeps lines one pixel wide sharp.
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Allocates the storage anew, so the same texture name serves an image of another size.
  GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  GL.glPopClientAttrib();
  GL.glPopAttrib();
}

namespace {

// The pixels a box covers as OpenGL fills it: those whose centres lie inside.
int FirstCovered(float from) { return static_cast<int>(std::ceil(from - 0.5f)); }

}  // namespace

std::vector<uint8_t> RasterizeLayers(const std::vector<TTimelineLayer>& layers, int left, int top, int width,
                                     int height) {
  // Starts fully transparent and blends in floats, so rounding to bytes happens once at the end
  // rather than once per layer.
  std::vector<float> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0.0f);
  for (const TTimelineLayer& layer : layers)
    for (const TBox& box : layer.Boxes) {
      // The end is exclusive and uses the same rounding as the start, so boxes that touch neither
      // share a pixel nor leave a gap. A box from 10.3 to 12.3 covers pixels 10 and 11. Clipping
      // to the image keeps the index below in bounds.
      const int x0 = std::max(FirstCovered(box.X) - left, 0), x1 = std::min(FirstCovered(box.X + box.Width) - left, width);
      const int y0 = std::max(FirstCovered(box.Y) - top, 0), y1 = std::min(FirstCovered(box.Y + box.Height) - top, height);
      const TColor& c = layer.Color;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          float* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u];
          // Source over destination, with the destination already multiplied by its alpha. An
          // onset (red 1, alpha 0.45) over the wave (red 0.25, alpha 0.8) gives red 0.45 + 0.2 *
          // 0.55 = 0.56 and alpha 0.45 + 0.8 * 0.55 = 0.89.
          p[0] = c.R * c.A + p[0] * (1.0f - c.A);
          p[1] = c.G * c.A + p[1] * (1.0f - c.A);
          p[2] = c.B * c.A + p[2] * (1.0f - c.A);
          p[3] = c.A + p[3] * (1.0f - c.A);
        }
    }
  std::vector<uint8_t> image(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i)
    image[i] = static_cast<uint8_t>(std::lround(std::clamp(pixels[i], 0.0f, 1.0f) * 255.0f));
  return image;
}

void DrawTimeline(const TOverlay& overlay, const TTextPainter& text, TTimelineCache& cache,
                  const TTimelineLayout& layout, const TTimelineState& state, const sync::TSyncDemo& model) {
  // Written as a negation so that a NaN in the range is turned away as well. The ruler divides by
  // the range's length and relies on this.
  if (!(state.Range.End > state.Range.Start) || layout.Width <= 0) return;
  const TAcross across{layout, state.Range};
  // Must come before the batch is drawn, so that bars, dots and labels lie over the grid lines.
  if (state.Analysis != nullptr) cache.Draw(overlay, layout, state.Range, *state.Analysis, state.RowsPerBeat);
  TBatch batch;
  Ruler(batch, text, layout, across);
  if (state.Analysis != nullptr && state.Analysis->grid_found) BeatLabels(batch, text, layout, across, state.Analysis->grid);
  Parts(batch, text, layout, across, model, state.Selection.Part);
  Channels(batch, layout, across, model, state.Selection);
  batch.Draw(overlay, text);
  // The loop and the time shown lie over everything.
  TBatch top;
  LoopAndTime(top, layout, across, state);
  top.Draw(overlay, text);
}

}  // namespace moxa::app
