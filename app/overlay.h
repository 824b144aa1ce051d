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
#include <cstdint>

#include "gr/opengl.h"

namespace moxa::app {

struct TColor {
  float R = 0, G = 0, B = 0, A = 1;
};

class TOverlay {
 public:
  TOverlay(int width, int height);
  ~TOverlay();
  TOverlay(const TOverlay&) = delete;
  TOverlay& operator=(const TOverlay&) = delete;

  void Fill(float x, float y, float width, float height, TColor color) const;
  // The texture's whole image (RGBA, non-power-of-two allowed) into the rectangle,
  // tinted by `color`; `flipped` for images whose first row is the bottom.
  void Draw(GLuint texture, float x, float y, float width, float height, bool flipped = false,
            TColor color = {1, 1, 1, 1}) const;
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
