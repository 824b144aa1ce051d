/*
 * Draws boxes, textures and text in window pixels over a finished frame, and keeps a copy of that
 * frame's picture to draw again. The TOverlay constructor saves the GL state and the destructor
 * restores it, so the drawing calls in between change colour, binding and enables without putting
 * them all back. Text and Show rely on the projection and blending of such a scope. The atlas
 * upload and the picture copy save the texture state themselves, so they need only a current
 * context.
 */
#include "app/overlay.h"

#include <algorithm>

#include "gr/viewport.h"
#include "platform/font.h"

namespace moxa::app {

using gr::GL;

namespace {

// Texturing off on every unit but the first, which the overlay uses.
void TexturingOff() {
  // Stays 1 without multitexturing, so the loop then runs once, on the only unit there is.
  GLint units = 1;
  if (GL.glActiveTextureARB != nullptr) GL.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  // Counts down so that unit 0 is the active one afterwards: the texture matrix below and the
  // later binds and enables act on the active unit.
  for (GLint unit = units - 1; unit >= 0; --unit) {
    if (GL.glActiveTextureARB != nullptr) GL.glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    GL.glDisable(GL_TEXTURE_2D);
    GL.glDisable(GL_TEXTURE_GEN_S);
    GL.glDisable(GL_TEXTURE_GEN_T);
  }
  GL.glMatrixMode(GL_TEXTURE);
  GL.glPushMatrix();
  GL.glLoadIdentity();
}

}  // namespace

TOverlay::TOverlay(int width, int height) {
  // Saved before anything is changed. The attribute stack holds the matrix mode but not the
  // matrices, which is why each stack gets its own push.
  GL.glPushAttrib(GL_ALL_ATTRIB_BITS);
  GL.glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  TexturingOff();
  GL.glMatrixMode(GL_PROJECTION);
  GL.glPushMatrix();
  GL.glLoadIdentity();
  // Bottom is the height and top is 0, which turns y downwards: in a view 480 high, y = 0 lands on
  // the top edge and y = 480 on the bottom one.
  GL.glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glPushMatrix();
  GL.glLoadIdentity();
  GL.glViewport(0, 0, width, height);
  GL.glDisable(GL_DEPTH_TEST);
  GL.glDisable(GL_LIGHTING);
  GL.glDisable(GL_CULL_FACE);
  GL.glDisable(GL_FOG);
  GL.glDisable(GL_ALPHA_TEST);
  GL.glDisable(GL_SCISSOR_TEST);
  GL.glDepthMask(GL_FALSE);
  // Blending would also write to the destination's alpha; masked, it stays as the frame left it.
  GL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  GL.glEnable(GL_BLEND);
  GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Texel times current colour, which is how Draw and the text get their tint.
  GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

TOverlay::~TOverlay() {
  // Matrices go before attributes: these pops change the matrix mode, and glPopAttrib then puts
  // the frame's own mode back.
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glPopMatrix();
  GL.glMatrixMode(GL_PROJECTION);
  GL.glPopMatrix();
  GL.glMatrixMode(GL_TEXTURE);
  GL.glPopMatrix();
  GL.glPopClientAttrib();
  GL.glPopAttrib();
}

void TOverlay::Fill(float x, float y, float width, float height, TColor color) const {
  GL.glColor4f(color.R, color.G, color.B, color.A);
  GL.glBegin(GL_QUADS);
  GL.glVertex2f(x, y);
  GL.glVertex2f(x + width, y);
  GL.glVertex2f(x + width, y + height);
  GL.glVertex2f(x, y + height);
  GL.glEnd();
}

void TOverlay::Fill(const std::vector<TBox>& boxes, TColor color) const {
  if (boxes.empty()) return;
  GL.glColor4f(color.R, color.G, color.B, color.A);
  GL.glBegin(GL_QUADS);
  for (const TBox& box : boxes) {
    GL.glVertex2f(box.X, box.Y);
    GL.glVertex2f(box.X + box.Width, box.Y);
    GL.glVertex2f(box.X + box.Width, box.Y + box.Height);
    GL.glVertex2f(box.X, box.Y + box.Height);
  }
  GL.glEnd();
}

void TOverlay::Fill(const std::vector<TColoredBox>& boxes) const {
  if (boxes.empty()) return;
  GL.glBegin(GL_QUADS);
  for (const TColoredBox& colored : boxes) {
    const TBox& box = colored.Box;
    // Colour is per-vertex state, so it may change between quads inside one glBegin.
    GL.glColor4f(colored.Color.R, colored.Color.G, colored.Color.B, colored.Color.A);
    GL.glVertex2f(box.X, box.Y);
    GL.glVertex2f(box.X + box.Width, box.Y);
    GL.glVertex2f(box.X + box.Width, box.Y + box.Height);
    GL.glVertex2f(box.X, box.Y + box.Height);
  }
  GL.glEnd();
}

void TOverlay::Draw(GLuint texture, float x, float y, float width, float height, bool flipped, TColor color) const {
  GL.glBindTexture(GL_TEXTURE_2D, texture);
  GL.glEnable(GL_TEXTURE_2D);
  GL.glColor4f(color.R, color.G, color.B, color.A);
  // Texture row 0 is at t = 0. An image stored bottom row first therefore needs t = 1 at the
  // rectangle's top edge.
  const float top = flipped ? 1.0f : 0.0f;
  const float bottom = flipped ? 0.0f : 1.0f;
  GL.glBegin(GL_QUADS);
  GL.glTexCoord2f(0.0f, top);
  GL.glVertex2f(x, y);
  GL.glTexCoord2f(1.0f, top);
  GL.glVertex2f(x + width, y);
  GL.glTexCoord2f(1.0f, bottom);
  GL.glVertex2f(x + width, y + height);
  GL.glTexCoord2f(0.0f, bottom);
  GL.glVertex2f(x, y + height);
  GL.glEnd();
  // Off again, so a Fill that follows gets its plain colour and not this texture.
  GL.glDisable(GL_TEXTURE_2D);
}

namespace {

// Both end characters count, hence the + 1.
constexpr int kGlyphCount = platform::MonoFont::kLast - platform::MonoFont::kFirst + 1;

}  // namespace

TTextPainter::TTextPainter(int fontSize) : font_(platform::MonoFont::Open(fontSize)) {
  cellWidth_ = font_->CellWidth();
  imageWidth_ = font_->ImageWidth();
  cellHeight_ = font_->CellHeight();
  const int atlasWidth = imageWidth_ * kGlyphCount;
  // One row of equal cells, zeroed so that whatever a glyph leaves uncovered stays transparent.
  std::vector<uint8_t> atlas(static_cast<size_t>(atlasWidth) * static_cast<size_t>(cellHeight_) * 4u, 0);
  for (int i = 0; i < kGlyphCount; ++i) {
    const platform::GlyphImage& glyph = font_->Glyph(static_cast<char>(platform::MonoFont::kFirst + i));
    // Clipped to the cell, so a larger glyph cannot spill into its neighbour or past the buffer.
    const int w = std::min(glyph.Width, imageWidth_), h = std::min(glyph.Height, cellHeight_);
    // Source rows step by the glyph's full width even when fewer pixels are copied. In an atlas
    // 950 wide with cells of 10, row 3 of glyph 2 starts at byte (3 * 950 + 20) * 4 = 11480.
    for (int y = 0; y < h; ++y)
      std::copy_n(glyph.Rgba.begin() + static_cast<ptrdiff_t>(y) * glyph.Width * 4, w * 4,
                  atlas.begin() + (static_cast<ptrdiff_t>(y) * atlasWidth + static_cast<ptrdiff_t>(i) * imageWidth_) * 4);
  }
  GL.glPushAttrib(GL_TEXTURE_BIT);
  GL.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  if (GL.glActiveTextureARB != nullptr) GL.glActiveTextureARB(GL_TEXTURE0_ARB);
  GL.glGenTextures(1, &atlas_);
  GL.glBindTexture(GL_TEXTURE_2D, atlas_);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // No mipmaps are uploaded, and the default minifying filter would need them. Glyphs are drawn at
  // their own size, so nearest keeps them sharp.
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlasWidth, cellHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
  GL.glPopClientAttrib();
  GL.glPopAttrib();
}

TTextPainter::~TTextPainter() {
  if (atlas_ != 0 && GL.glDeleteTextures != nullptr) GL.glDeleteTextures(1, &atlas_);
}

void TTextPainter::Text(float x, float y, const std::string& text, TColor color) const {
  Text({{x, y, text, color}});
}

void TTextPainter::Text(const std::vector<TTextItem>& items) const {
  if (items.empty()) return;
  GL.glBindTexture(GL_TEXTURE_2D, atlas_);
  GL.glEnable(GL_TEXTURE_2D);
  GL.glBegin(GL_QUADS);
  for (const TTextItem& item : items) {
    GL.glColor4f(item.Color.R, item.Color.G, item.Color.B, item.Color.A);
    Glyphs(item.X, item.Y, item.Text);
  }
  GL.glEnd();
  GL.glDisable(GL_TEXTURE_2D);
}

// Each glyph's whole image, one advance after the last: an overhang (the
// underscore's last column) overlaps the next cell. Inside glBegin(GL_QUADS).
void TTextPainter::Glyphs(float x, float y, const std::string& text) const {
  const float w = static_cast<float>(imageWidth_), h = static_cast<float>(cellHeight_);
  const float unit = 1.0f / static_cast<float>(kGlyphCount);
  for (const char raw : text) {
    // Works byte by byte: a UTF-8 character of two bytes shows as two question marks, whether char
    // is signed or not.
    const char c = raw < platform::MonoFont::kFirst || raw > platform::MonoFont::kLast ? '?' : raw;
    // Cell k covers s from k * unit to (k + 1) * unit.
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
}

THeldPicture::~THeldPicture() {
  if (texture_ != 0 && GL.glDeleteTextures != nullptr) GL.glDeleteTextures(1, &texture_);
}

void THeldPicture::Take(int width, int height) {
  const gr::TRect picture = gr::PictureRect(width, height);
  const int pictureWidth = picture.Right - picture.Left, pictureHeight = picture.Bottom - picture.Top;
  // With no picture area, the earlier copy and its size are kept.
  if (pictureWidth <= 0 || pictureHeight <= 0) return;
  // GL counts rows from the bottom: the picture starts above the bottom bar.
  const GLint x = picture.Left, y = height - picture.Bottom;
  // The pixel mode group holds the read buffer, which is changed below.
  GL.glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
  if (GL.glActiveTextureARB != nullptr) GL.glActiveTextureARB(GL_TEXTURE0_ARB);
  if (texture_ == 0) GL.glGenTextures(1, &texture_);
  GL.glBindTexture(GL_TEXTURE_2D, texture_);
  GL.glReadBuffer(GL_BACK);
  // The sizes start at 0, so the first copy takes this branch and allocates the texture; later
  // ones of equal size overwrite it in place.
  if (pictureWidth != width_ || pictureHeight != height_) {
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GL.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, x, y, pictureWidth, pictureHeight, 0);
    width_ = pictureWidth;
    height_ = pictureHeight;
  } else {
    GL.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, pictureWidth, pictureHeight);
  }
  GL.glPopAttrib();
}

void THeldPicture::Show(const TOverlay& overlay, int width, int height) const {
  const gr::TRect picture = gr::PictureRect(width, height);
  // The held picture must replace the frame, not mix with it. Blending goes back on for whatever
  // the scope draws next.
  GL.glDisable(GL_BLEND);
  // Blackens the whole view first; what the picture does not cover remains as the bars.
  overlay.Fill(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), {0, 0, 0, 1});
  overlay.Draw(texture_, static_cast<float>(picture.Left), static_cast<float>(picture.Top),
               static_cast<float>(picture.Right - picture.Left), static_cast<float>(picture.Bottom - picture.Top), true);
  GL.glEnable(GL_BLEND);
}

}  // namespace moxa::app
