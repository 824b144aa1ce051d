#include "app/status_strip.h"

#include <algorithm>
#include <cstdio>

#include "app/overlay.h"
#include "platform/font.h"
#include "sync/demo_sync.h"

namespace moxa::app {

using gr::GL;

namespace {

constexpr int kGlyphCount = platform::MonoFont::kLast - platform::MonoFont::kFirst + 1;

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A steady colour per part name, light enough over black.
TColor PartColor(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  const auto channel = [&](int shift) { return 0.45f + static_cast<float>((hash >> shift) & 0xFF) / 255.0f * 0.55f; };
  return {channel(0), channel(8), channel(16), 0.95f};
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
  }
  return {1, 1, 1, 1};
}

}  // namespace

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
  if (state.Paused) line += "   PAUSED";
  return line;
}

std::string LivePartsLine(const sync::TSyncDemo& model, double seconds) {
  std::string line;
  for (size_t index = 0; index < model.Parts.size(); ++index) {
    if (!sync::PartIsLive(model, static_cast<int32_t>(index), seconds * 100.0)) continue;
    if (!line.empty()) line += ' ';
    line += model.Parts[index].Name;
  }
  return line.empty() ? "(no part live)" : line;
}

namespace {

void WrapParagraph(const std::string& text, size_t columns, std::vector<std::string>& lines) {
  size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at <= columns) {
      lines.push_back(text.substr(at));
      return;
    }
    // The last space within the line's columns or just after them.
    const size_t space = text.rfind(' ', at + columns);
    const size_t end = space != std::string::npos && space > at ? space : at + columns;
    lines.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, size_t columns) {
  columns = std::max<size_t>(columns, 1);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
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
  const size_t kept = static_cast<size_t>(room) - 1;
  const size_t more = lines.size() - kept;
  lines.resize(kept);
  std::string note = "+ " + std::to_string(more) + " more lines";
  lines.push_back({TLineKind::More, note.substr(0, columns)});
  return lines;
}

}  // namespace

TStripLayout LayoutStrip(int width, int height, int cellWidth, int lineHeight, const TStripText& text,
                         int partCount) {
  constexpr int margin = TStatusStrip::kMargin;
  const size_t columns = static_cast<size_t>(std::max((width - 2 * margin) / std::max(cellWidth, 1), 1));
  std::vector<TWantedLine> status, rest;
  AddWrapped(status, TLineKind::Status, text.Status, columns);
  AddWrapped(rest, TLineKind::Parts, text.Parts, columns);
  for (const TStripMessage& message : text.Messages) AddWrapped(rest, LineKind(message.Kind), message.Text, columns);

  // Margins above the text, between it and the timeline, and below the timeline.
  const int budget = height / 4 - 3 * margin;
  const int statusLines = std::max(std::min(static_cast<int>(status.size()), budget / lineHeight), 1);
  status.resize(std::min(status.size(), static_cast<size_t>(statusLines)));
  const int parts = std::max(partCount, 1);
  const int wantedTimeline = parts * TStatusStrip::kRowHeight;
  const int afterStatus = budget - statusLines * lineHeight;
  const int timelineFloor = std::min(wantedTimeline, TStatusStrip::kMinTimelineHeight);
  std::vector<TWantedLine> shown = FitLines(std::move(rest), (afterStatus - timelineFloor) / lineHeight, columns);
  const int timelineRoom = std::clamp(afterStatus - static_cast<int>(shown.size()) * lineHeight, 1, wantedTimeline);

  TStripLayout layout;
  layout.RowHeight = std::clamp(timelineRoom / parts, 1, TStatusStrip::kRowHeight);
  layout.Rows = std::min(parts, timelineRoom / layout.RowHeight);
  layout.TimelineHeight = layout.Rows * layout.RowHeight;
  const int textLines = static_cast<int>(status.size() + shown.size());
  layout.Top = height - (textLines * lineHeight + layout.TimelineHeight + 3 * margin);
  layout.TextLeft = margin;
  int y = layout.Top + margin;
  for (const std::vector<TWantedLine>* group : {&status, &shown})
    for (const TWantedLine& line : *group) {
      layout.Lines.push_back({y, line.Kind, line.Text});
      y += lineHeight;
    }
  layout.TimelineLeft = margin;
  layout.TimelineTop = y + margin;
  layout.TimelineWidth = std::max(width - 2 * margin, 1);
  return layout;
}

TStatusStrip::TStatusStrip() : font_(platform::MonoFont::Open(kFontSize)) {
  cellWidth_ = font_->CellWidth();
  imageWidth_ = font_->ImageWidth();
  cellHeight_ = font_->CellHeight();
  atlasWidth_ = imageWidth_ * kGlyphCount;
  std::vector<uint8_t> atlas(static_cast<size_t>(atlasWidth_) * static_cast<size_t>(cellHeight_) * 4u, 0);
  for (int i = 0; i < kGlyphCount; ++i) {
    const platform::GlyphImage& glyph = font_->Glyph(static_cast<char>(platform::MonoFont::kFirst + i));
    const int w = std::min(glyph.Width, imageWidth_), h = std::min(glyph.Height, cellHeight_);
    for (int y = 0; y < h; ++y)
      std::copy_n(glyph.Rgba.begin() + static_cast<ptrdiff_t>(y) * glyph.Width * 4, w * 4,
                  atlas.begin() + (static_cast<ptrdiff_t>(y) * atlasWidth_ + static_cast<ptrdiff_t>(i) * imageWidth_) * 4);
  }
  GL.glPushAttrib(GL_TEXTURE_BIT);
  GL.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  if (GL.glActiveTextureARB != nullptr) GL.glActiveTextureARB(GL_TEXTURE0_ARB);
  GL.glGenTextures(1, &atlas_);
  GL.glBindTexture(GL_TEXTURE_2D, atlas_);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlasWidth_, cellHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
  GL.glPopClientAttrib();
  GL.glPopAttrib();
}

TStatusStrip::~TStatusStrip() {
  if (atlas_ != 0 && GL.glDeleteTextures != nullptr) GL.glDeleteTextures(1, &atlas_);
}

void TStatusStrip::Draw(const TOverlay& overlay, int width, int height, const TStripState& state,
                        const sync::TSyncDemo& model) {
  lastStatus_ = StatusLine(state);
  lastParts_ = LivePartsLine(model, state.Seconds);
  layout_ = LayoutStrip(width, height, cellWidth_, LineHeight(), {lastStatus_, lastParts_, state.Messages},
                        static_cast<int>(model.Parts.size()));
  overlay.Fill(0, static_cast<float>(layout_.Top), static_cast<float>(width),
               static_cast<float>(height - layout_.Top), {0, 0, 0, 0.6f});
  for (const TStripLine& line : layout_.Lines)
    Text(static_cast<float>(layout_.TextLeft), static_cast<float>(line.Y), line.Text, LineColor(line.Kind));
  showEnd_ = state.ShowEnd;
  Timeline(overlay, state, model);
}

void TStatusStrip::Timeline(const TOverlay& overlay, const TStripState& state, const sync::TSyncDemo& model) const {
  if (showEnd_ <= 0.0) return;
  const float left = static_cast<float>(layout_.TimelineLeft), top = static_cast<float>(layout_.TimelineTop);
  const float width = static_cast<float>(layout_.TimelineWidth), height = static_cast<float>(layout_.TimelineHeight);
  const auto x = [&](double seconds) {
    return left + static_cast<float>(std::clamp(seconds / showEnd_, 0.0, 1.0)) * width;
  };
  const size_t parts = model.Parts.size();
  for (size_t index = 0; index < parts; ++index) {
    const sync::TPart& part = model.Parts[index];
    const size_t row = index * static_cast<size_t>(layout_.Rows) / parts;
    const float from = x(part.StartTime / 100.0), to = x(part.StopTime / 100.0);
    // Rows of one pixel have no gap between them.
    const float thickness = static_cast<float>(layout_.RowHeight > 1 ? layout_.RowHeight - 1 : 1);
    overlay.Fill(from, top + static_cast<float>(row) * static_cast<float>(layout_.RowHeight), std::max(to - from, 1.0f),
                 thickness, PartColor(part.Name));
  }
  if (state.LoopStart && state.LoopEnd && *state.LoopEnd > *state.LoopStart) {
    const float from = x(*state.LoopStart), to = x(*state.LoopEnd);
    overlay.Fill(from, top, to - from, height, {0.3f, 0.6f, 1.0f, state.Looping ? 0.35f : 0.15f});
  }
  for (const std::optional<double>& mark : {state.LoopStart, state.LoopEnd})
    if (mark) overlay.Fill(x(*mark), top - 2, 1, height + 4, {0.3f, 0.6f, 1.0f, 1});
  overlay.Fill(x(state.Seconds), top - 3, 1, height + 6, {1, 1, 1, 1});
}

// Each glyph's whole image, one advance after the last: an overhang (the
// underscore's last column) overlaps the next cell.
void TStatusStrip::Text(float x, float y, const std::string& text, TColor color) const {
  GL.glBindTexture(GL_TEXTURE_2D, atlas_);
  GL.glEnable(GL_TEXTURE_2D);
  GL.glColor4f(color.R, color.G, color.B, 1);
  GL.glBegin(GL_QUADS);
  const float w = static_cast<float>(imageWidth_), h = static_cast<float>(cellHeight_);
  const float unit = 1.0f / static_cast<float>(kGlyphCount);
  for (const char raw : text) {
    const char c = raw < platform::MonoFont::kFirst || raw > platform::MonoFont::kLast ? '?' : raw;
    const float s = static_cast<float>(c - platform::MonoFont::kFirst) * unit;
    GL.glTexCoord2f(s, 0);
    GL.glVertex2f(x, y);
    GL.glTexCoord2f(s + unit, 0);
    GL.glVertex2f(x + w, y);
    GL.glTexCoord2f(s + unit, 1);
    GL.glVertex2f(x + w, y + h);
    GL.glTexCoord2f(s, 1);
    GL.glVertex2f(x, y + h);
    x += static_cast<float>(cellWidth_);
  }
  GL.glEnd();
  GL.glDisable(GL_TEXTURE_2D);
}

std::optional<double> TStatusStrip::TimelineSeconds(int x, int y) const {
  const TStripLayout& l = layout_;
  if (l.TimelineWidth <= 0 || showEnd_ <= 0.0 || y < l.TimelineTop - 3 || y > l.TimelineTop + l.TimelineHeight + 3 ||
      x < l.TimelineLeft || x > l.TimelineLeft + l.TimelineWidth)
    return std::nullopt;
  return static_cast<double>(x - l.TimelineLeft) / l.TimelineWidth * showEnd_;
}

}  // namespace moxa::app
