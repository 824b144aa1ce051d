#pragma once
// Drawing over the show in window pixels, without disturbing it: a TOverlay
// scope saves every OpenGL attribute, the client state and the three matrix
// stacks' tops, sets a pixel projection (origin top-left, y down) with
// depth test, lighting, culling, fog and texturing off and blending on, and
// puts everything back when it ends. The show's next frame therefore starts
// from exactly the state it would have had without the overlay, which keeps
// dev mode's frames equal to a capture's. Needs a current context.
//
// THeldPicture: a copy of the show's 4:3 picture in the back buffer (as the
// parts drew it, without the bars), drawn back while the show is paused: in
// the picture's place for the window's size at the time it is shown
// (gr::PictureRect), black bars around it, so a window resized while paused
// shows the same picture scaled, never stretched.
//
// TTextPainter: text from a glyph atlas of DejaVu Sans Mono made once
// (SDL2_ttf), so a line costs a textured quad per character and no font work.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gr/opengl.h"

namespace moxa::platform {
class MonoFont;
}

namespace moxa::app {

struct TColor {
  float R = 0, G = 0, B = 0, A = 1;
};

struct TBox {
  float X = 0, Y = 0, Width = 0, Height = 0;
};

struct TColoredBox {
  TBox Box;
  TColor Color;
};

// A line of text at (X, Y), its top-left corner.
struct TTextItem {
  float X = 0, Y = 0;
  std::string Text;
  TColor Color;
};

class TOverlay {
 public:
  TOverlay(int width, int height);
  ~TOverlay();
  TOverlay(const TOverlay&) = delete;
  TOverlay& operator=(const TOverlay&) = delete;

  void Fill(float x, float y, float width, float height, TColor color) const;
  // Many boxes at the cost of one (llvmpipe's cost is mostly per draw).
  void Fill(const std::vector<TBox>& boxes, TColor color) const;
  void Fill(const std::vector<TColoredBox>& boxes) const;
  // The texture's whole image (RGBA, non-power-of-two allowed) into the rectangle,
  // tinted by `color`; `flipped` for images whose first row is the bottom.
  void Draw(GLuint texture, float x, float y, float width, float height, bool flipped = false,
            TColor color = {1, 1, 1, 1}) const;
};

class TTextPainter {
 public:
  // With a context current; throws platform::Error without the font.
  explicit TTextPainter(int fontSize);
  ~TTextPainter();
  TTextPainter(const TTextPainter&) = delete;
  TTextPainter& operator=(const TTextPainter&) = delete;

  // Under an overlay scope; (x, y) is the text's top-left corner. Characters
  // outside printable ASCII show as '?'.
  void Text(float x, float y, const std::string& text, TColor color) const;
  // Many lines at the cost of one.
  void Text(const std::vector<TTextItem>& items) const;
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }

 private:
  void Glyphs(float x, float y, const std::string& text) const;

  std::unique_ptr<platform::MonoFont> font_;
  GLuint atlas_ = 0;
  int cellWidth_ = 0;   // the advance
  int imageWidth_ = 0;  // a glyph's cell in the atlas
  int cellHeight_ = 0;
};

class THeldPicture {
 public:
  THeldPicture() = default;
  ~THeldPicture();
  THeldPicture(const THeldPicture&) = delete;
  THeldPicture& operator=(const THeldPicture&) = delete;

  // Copies the picture of a width x height back buffer.
  void Take(int width, int height);
  bool Valid() const { return texture_ != 0; }
  // Over the whole view of width x height, under an overlay scope.
  void Show(const TOverlay& overlay, int width, int height) const;

 private:
  GLuint texture_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace moxa::app
