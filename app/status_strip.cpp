/*
 * Builds the text of dev mode's strip and help panel, shares out the room and draws both. Draw
 * makes the status and parts lines from the state, has LayoutStrip wrap and place them, then
 * paints the backdrop, the text and the timeline. It keeps the layout and the time range it used,
 * and the pointer lookups read those, so they answer for the last Draw. LayoutStrip and the text
 * functions need no window and work on plain numbers.
 */
#include "app/status_strip.h"

#include <algorithm>
#include <cstdio>

#include "analysis/analysis.h"
#include "app/overlay.h"
#include "app/timeline.h"
#include "sync/demo_sync.h"

namespace moxa::app {

using gr::GL;

namespace {

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

TColor LineColor(TLineKind kind) {
  switch (kind) {
    case TLineKind::Status:
      return {1, 1, 1, 1};
    case TLineKind::Parts:
      return {0.8f, 0.9f, 1, 1};
    case TLineKind::Error:
      return {1, 0.35f, 0.3f, 1};
    case TLineKind::Warning:
      return {1, 0.85f, 0.3f, 1};
    case TLineKind::Notice:
      return {0.55f, 0.8f, 1, 1};
    case TLineKind::More:
      return {0.7f, 0.7f, 0.7f, 1};
    case TLineKind::Info:
      return {0.75f, 0.75f, 0.75f, 1};
  }
  return {1, 1, 1, 1};
}

}  // namespace

const char* const kNoAnalysisLine = "no soundtrack analysis: no waveform, no beat grid";

std::string LoopText(const TStripState& state) {
  std::string loop = "loop ";
  loop += state.LoopStart ? Seconds(*state.LoopStart) : std::string("-");
  loop += " to ";
  loop += state.LoopEnd ? Seconds(*state.LoopEnd) : std::string("-");
  loop += state.Looping ? " on" : " off";
  return loop;
}

std::string StatusLine(const TStripState& state) {
  char fps[32];
  std::snprintf(fps, sizeof fps, "%.0f fps", state.Fps);
  std::string line = Seconds(state.Seconds) + " s   " + fps + "   " + LoopText(state);
  // Without an analysis neither text is added here; the strip then has a line of its own for it.
  if (state.Analysis != nullptr && !state.Analysis->grid_found) line += "   no beat found";
  if (state.Analysis != nullptr && state.Analysis->grid_found) {
    char grid[64];
    std::snprintf(grid, sizeof grid, "   %.2f BPM from %.2f s, %d/beat", state.Analysis->grid.bpm,
                  state.Analysis->grid.first_beat, state.RowsPerBeat);
    line += grid;
  }
  if (state.Paused) line += "   PAUSED";
  return line;
}

std::string LivePartsLine(const sync::TSyncDemo& model, double seconds) {
  std::string line;
  for (size_t index = 0; index < model.Parts.size(); ++index) {
    // The model counts in hundredths, the strip in seconds.
    if (!sync::PartIsLive(model, static_cast<int32_t>(index), seconds * 100.0)) continue;
    if (!line.empty()) line += ' ';
    line += model.Parts[index].Name;
  }
  return line.empty() ? "(no part live)" : line;
}

namespace {

// Cuts at the last space up to and including the one just after the width, so a word that exactly
// fills the line stays whole: at 5 columns "hello world" gives "hello" and "world", the space at
// index 5 being dropped.
void WrapParagraph(const std::string& text, size_t columns, std::vector<std::string>& lines) {
  size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at <= columns) {
      lines.push_back(text.substr(at));
      return;
    }
    // The last space within the line's columns or just after them.
    const size_t space = text.rfind(' ', at + columns);
    // A space at `at` itself does not count: the cut would be empty. With no other space in reach,
    // the word is cut at the full width.
    const size_t end = space != std::string::npos && space > at ? space : at + columns;
    lines.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, size_t columns) {
  // With zero columns a paragraph would never get shorter and the wrapping would not end.
  columns = std::max<size_t>(columns, 1);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    // With no newline left, find gives npos and the minimum turns it into the text's size; `at`
    // then becomes size + 1, which ends the loop.
    const size_t newline = std::min(text.find('\n', at), text.size());
    WrapParagraph(text.substr(at, newline - at), columns, lines);
    at = newline + 1;
  }
  return lines;
}

namespace {

struct TWantedLine {
  TLineKind Kind;
  std::string Text;
};

TLineKind LineKind(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Error:
      return TLineKind::Error;
    case TMessageKind::Warning:
      return TLineKind::Warning;
    case TMessageKind::Notice:
      return TLineKind::Notice;
  }
  return TLineKind::Error;
}

void AddWrapped(std::vector<TWantedLine>& lines, TLineKind kind, const std::string& text, size_t columns) {
  for (std::string& line : WrapText(text, columns)) lines.push_back({kind, std::move(line)});
}

// The lines after the status line that fit in `room` lines: when some do
// not, the last that fits says how many are left out.
std::vector<TWantedLine> FitLines(std::vector<TWantedLine> lines, int room, size_t columns) {
  if (static_cast<int>(lines.size()) <= room) return lines;
  if (room <= 0) return {};
  // The note takes a line itself: of 10 lines with room for 4, 3 are kept and the note counts the
  // other 7.
  const size_t kept = static_cast<size_t>(room) - 1;
  const size_t more = lines.size() - kept;
  lines.resize(kept);
  std::string note = "+ " + std::to_string(more) + " more lines";
  // Cut to the width, since wrapping the note could take a line there is no room for.
  lines.push_back({TLineKind::More, note.substr(0, columns)});
  return lines;
}

}  // namespace

// Shares the height out in order: the status lines, then the other text as far as the timeline's
// floor allows, then the timeline with what is left, up to what it wants. With a height of 600 and
// lines of 14, the budget is 150 - 12 = 138; one status line leaves 124, and a floor of 42 leaves
// 82, room for 5 more lines. lineHeight must be above zero, as it is a divisor.
TStripLayout LayoutStrip(int width, int height, int cellWidth, int lineHeight, const TStripText& text,
                         const TTimelineNeeds& needs) {
  constexpr int margin = TStatusStrip::kMargin;
  const size_t columns = static_cast<size_t>(std::max((width - 2 * margin) / std::max(cellWidth, 1), 1));
  std::vector<TWantedLine> status, rest;
  AddWrapped(status, TLineKind::Status, text.Status, columns);
  AddWrapped(rest, TLineKind::Parts, text.Parts, columns);
  for (const TStripMessage& message : text.Messages) AddWrapped(rest, LineKind(message.Kind), message.Text, columns);
  if (text.NoAnalysis) AddWrapped(rest, TLineKind::Info, kNoAnalysisLine, columns);

  // Margins above the text, between it and the timeline, and below the timeline.
  const int budget = height / 4 - 3 * margin;
  // One status line is granted even when the budget is below a line's height or negative.
  const int statusLines = std::max(std::min(static_cast<int>(status.size()), budget / lineHeight), 1);
  status.resize(std::min(status.size(), static_cast<size_t>(statusLines)));
  const int wantedTimeline = WantedTimelineHeight(needs, lineHeight);
  const int afterStatus = budget - statusLines * lineHeight;
  const int timelineFloor = std::min(wantedTimeline, TStatusStrip::kMinTimelineLines * lineHeight);
  std::vector<TWantedLine> shown = FitLines(std::move(rest), (afterStatus - timelineFloor) / lineHeight, columns);
  // Text that did not use its share leaves it to the timeline: in the example above, 2 lines
  // instead of 5 leave 124 - 28 = 96. wantedTimeline must be at least 1, as std::clamp needs its
  // bounds in order.
  const int timelineRoom = std::clamp(afterStatus - static_cast<int>(shown.size()) * lineHeight, 1, wantedTimeline);

  TStripLayout layout;
  // Laid out at top 0 just for its height, which the strip's top depends on. Once the text is
  // placed, it is laid out again below it with the same room.
  layout.Timeline = LayoutTimeline(margin, 0, width - 2 * margin, timelineRoom, lineHeight, needs);
  const int textLines = static_cast<int>(status.size() + shown.size());
  layout.Top = height - (textLines * lineHeight + layout.Timeline.Height + 3 * margin);
  layout.TextLeft = margin;
  int y = layout.Top + margin;
  for (const std::vector<TWantedLine>* group : {&status, &shown})
    for (const TWantedLine& line : *group) {
      layout.Lines.push_back({y, line.Kind, line.Text});
      y += lineHeight;
    }
  layout.Timeline = LayoutTimeline(margin, y + margin, width - 2 * margin, timelineRoom, lineHeight, needs);
  return layout;
}

namespace {

TStripText StripText(const std::string& status, const std::string& parts, const TStripState& state) {
  return {status, parts, state.Messages, state.Analysis == nullptr};
}

}  // namespace

TStatusStrip::TStatusStrip() : text_(kFontSize) {}

TStatusStrip::~TStatusStrip() = default;

void TStatusStrip::Draw(const TOverlay& overlay, int width, int height, const TStripState& state,
                        const sync::TSyncDemo& model) {
  lastStatus_ = StatusLine(state);
  lastParts_ = LivePartsLine(model, state.Seconds);
  TTimelineNeeds needs = NeedsOf(model);
  // Without an analysis there is no waveform to ask room for.
  needs.Wave = state.Analysis != nullptr;
  layout_ = LayoutStrip(width, height, CellWidth(), LineHeight(), StripText(lastStatus_, lastParts_, state), needs);
  // Filled before the text and the timeline, so that it lies under them.
  overlay.Fill(0, static_cast<float>(layout_.Top), static_cast<float>(width),
               static_cast<float>(height - layout_.Top), {0, 0, 0, 0.6f});
  std::vector<TTextItem> lines;
  for (const TStripLine& line : layout_.Lines)
    lines.push_back({static_cast<float>(layout_.TextLeft), static_cast<float>(line.Y), line.Text, LineColor(line.Kind)});
  text_.Text(lines);
  range_ = state.View.End > state.View.Start ? state.View : TTimeRange{0.0, state.ShowEnd};
  // With no stretch of time to show, the text stands alone. TimelineSeconds makes the same test,
  // so a pointer finds no time there either. Written as a negation, it catches a NaN too.
  if (!(range_.End > range_.Start)) return;
  TTimelineState timeline;
  timeline.Seconds = state.Seconds;
  timeline.LoopStart = state.LoopStart;
  timeline.LoopEnd = state.LoopEnd;
  timeline.Looping = state.Looping;
  timeline.Range = range_;
  timeline.Analysis = state.Analysis;
  timeline.RowsPerBeat = state.RowsPerBeat;
  timeline.Selection = state.Selection;
  DrawTimeline(overlay, text_, cache_, layout_.Timeline, timeline, model);
}

std::vector<std::string> HelpLines(const std::vector<TKeyHelp>& keys, size_t columns) {
  size_t keyColumns = 0;
  for (const TKeyHelp& key : keys) keyColumns = std::max(keyColumns, std::string(key.Keys).size());
  // Effects keep at least a third of the width; longer keys wrap onto their own lines.
  keyColumns = std::min(keyColumns, columns * 2 / 3);
  const size_t effectColumns = std::max<size_t>(columns - keyColumns - 2, 1);
  std::vector<std::string> lines;
  for (const TKeyHelp& key : keys) {
    std::vector<std::string> names = WrapText(key.Keys, keyColumns);
    std::vector<std::string> effects = WrapText(key.Effect, effectColumns);
    // The keys and the effect may wrap to different numbers of lines; the shorter one is blank in
    // the rows left over.
    for (size_t i = 0; i < std::max(names.size(), effects.size()); ++i) {
      std::string line = i < names.size() ? names[i] : std::string();
      // Pads to the keys' column and a gap of two. Wrapped keys are no longer than that, so none
      // is cut.
      line.resize(keyColumns + 2, ' ');
      if (i < effects.size()) line += effects[i];
      lines.push_back(line);
    }
  }
  return lines;
}

void TStatusStrip::DrawHelp(const TOverlay& overlay, int width, int height, const std::vector<TKeyHelp>& keys) const {
  // Four margins: on each side one outside the panel and one inside it.
  const int columns = std::max((width - 4 * kMargin) / std::max(CellWidth(), 1), 1);
  std::vector<TWantedLine> lines;
  for (std::string& line : HelpLines(keys, static_cast<size_t>(columns))) lines.push_back({TLineKind::Status, line});
  lines = FitLines(std::move(lines), (height - 4 * kMargin) / LineHeight(), static_cast<size_t>(columns));
  const int panelHeight = static_cast<int>(lines.size()) * LineHeight() + 2 * kMargin;
  // A panel taller than the window starts at the top edge instead of above it.
  const int top = std::max((height - panelHeight) / 2, 0);
  overlay.Fill(static_cast<float>(kMargin), static_cast<float>(top), static_cast<float>(width - 2 * kMargin),
               static_cast<float>(panelHeight), {0, 0, 0, 0.85f});
  int y = top + kMargin;
  for (const TWantedLine& line : lines) {
    text_.Text(static_cast<float>(2 * kMargin), static_cast<float>(y), line.Text, LineColor(line.Kind));
    y += LineHeight();
  }
}

std::optional<double> TStatusStrip::TimelineSeconds(int x, int y) const {
  const TTimelineLayout& l = layout_.Timeline;
  // The pointer may miss by 3 pixels above or below, but not at the sides: a timeline at 500 with
  // a height of 40 answers from 497 to 543.
  if (l.Height <= 0 || !(range_.End > range_.Start) || y < l.Top - 3 || y > l.Top + l.Height + 3 || x < l.Left ||
      x > l.Left + l.Width)
    return std::nullopt;
  return SecondsAtX(x);
}

double TStatusStrip::SecondsAtX(int x) const {
  return TimeAtX(range_, layout_.Timeline.Left, layout_.Timeline.Width, x);
}

}  // namespace moxa::app
