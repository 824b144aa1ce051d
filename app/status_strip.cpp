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

TStatusStrip::TStatusStrip() : font_(platform::MonoFont::Open(kFontSize)) {
  cellWidth_ = font_->CellWidth();
  cellHeight_ = font_->CellHeight();
  atlasWidth_ = cellWidth_ * kGlyphCount;
  std::vector<uint8_t> atlas(static_cast<size_t>(atlasWidth_) * static_cast<size_t>(cellHeight_) * 4u, 0);
  for (int i = 0; i < kGlyphCount; ++i) {
    const platform::GlyphImage& glyph = font_->Glyph(static_cast<char>(platform::MonoFont::kFirst + i));
    const int w = std::min(glyph.Width, cellWidth_), h = std::min(glyph.Height, cellHeight_);
    for (int y = 0; y < h; ++y)
      std::copy_n(glyph.Rgba.begin() + static_cast<ptrdiff_t>(y) * glyph.Width * 4, w * 4,
                  atlas.begin() + (static_cast<ptrdiff_t>(y) * atlasWidth_ + static_cast<ptrdiff_t>(i) * cellWidth_) * 4);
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
  const int rows = static_cast<int>(model.Parts.size());
  const float line = static_cast<float>(cellHeight_ + 1);
  const int lines = state.Error.empty() ? 2 : 3;
  height_ = static_cast<float>(std::max(rows, 1) * kRowHeight);
  const float stripHeight = height_ + line * static_cast<float>(lines) + 3 * kMargin;
  const float stripTop = static_cast<float>(height) - stripHeight;
  overlay.Fill(0, stripTop, static_cast<float>(width), stripHeight, {0, 0, 0, 0.6f});
  float y = stripTop + kMargin;
  Text(kMargin, y, lastStatus_, 1, 1, 1);
  y += line;
  Text(kMargin, y, lastParts_, 0.8f, 0.9f, 1);
  y += line;
  if (!state.Error.empty()) {
    Text(kMargin, y, state.Error, 1, 0.35f, 0.3f);
    y += line;
  }
  left_ = kMargin;
  width_ = static_cast<float>(width - 2 * kMargin);
  top_ = y + kMargin;
  showEnd_ = state.ShowEnd;
  Timeline(overlay, state, model);
}

void TStatusStrip::Timeline(const TOverlay& overlay, const TStripState& state, const sync::TSyncDemo& model) const {
  if (showEnd_ <= 0.0) return;
  const auto x = [&](double seconds) {
    return left_ + static_cast<float>(std::clamp(seconds / showEnd_, 0.0, 1.0)) * width_;
  };
  for (size_t row = 0; row < model.Parts.size(); ++row) {
    const sync::TPart& part = model.Parts[row];
    const float from = x(part.StartTime / 100.0), to = x(part.StopTime / 100.0);
    overlay.Fill(from, top_ + static_cast<float>(row * kRowHeight), std::max(to - from, 1.0f), kRowHeight - 1,
                 PartColor(part.Name));
  }
  if (state.LoopStart && state.LoopEnd && *state.LoopEnd > *state.LoopStart) {
    const float from = x(*state.LoopStart), to = x(*state.LoopEnd);
    overlay.Fill(from, top_, to - from, height_, {0.3f, 0.6f, 1.0f, state.Looping ? 0.35f : 0.15f});
  }
  for (const std::optional<double>& mark : {state.LoopStart, state.LoopEnd})
    if (mark) overlay.Fill(x(*mark), top_ - 2, 1, height_ + 4, {0.3f, 0.6f, 1.0f, 1});
  overlay.Fill(x(state.Seconds), top_ - 3, 1, height_ + 6, {1, 1, 1, 1});
}

void TStatusStrip::Text(float x, float y, const std::string& text, float r, float g, float b) const {
  GL.glBindTexture(GL_TEXTURE_2D, atlas_);
  GL.glEnable(GL_TEXTURE_2D);
  GL.glColor4f(r, g, b, 1);
  GL.glBegin(GL_QUADS);
  const float w = static_cast<float>(cellWidth_), h = static_cast<float>(cellHeight_);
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
    x += w;
  }
  GL.glEnd();
  GL.glDisable(GL_TEXTURE_2D);
}

std::optional<double> TStatusStrip::TimelineSeconds(int x, int y) const {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (width_ <= 0 || showEnd_ <= 0.0 || fy < top_ - 3 || fy > top_ + height_ + 3 || fx < left_ || fx > left_ + width_)
    return std::nullopt;
  return static_cast<double>((fx - left_) / width_) * showEnd_;
}

}  // namespace moxa::app
