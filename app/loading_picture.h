#pragma once
// The loading picture: a JPEG compiled into the program, shown from the
// moment the window appears until every part is built.
//
// DrawLoadingPicture decodes it and draws it as a textured quad filling the
// show's 4:3 picture rectangle in the drawable (gr::PictureRect), the rest
// black (the caller presents). It leaves OpenGL's state as it found it
// (matrices, viewport, enables, texture binding, pixel-store and colour) so
// the canvas and the parts start from the state they expect. A picture that
// cannot be decoded is reported on the debug channel and drawn as black: the
// picture only decorates the wait. Needs a current context and the binding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moxa::app {

// Defined in the source generated at build time, linked into the program only.
extern const uint8_t kLoadingPictureJpeg[];
extern const size_t kLoadingPictureJpegSize;

void DrawLoadingPicture(const uint8_t* jpeg, size_t size, int drawableWidth, int drawableHeight);

// The same in two halves: the decoding (no OpenGL; start-up runs it on its
// background worker while the window is made), then the drawing.
struct TLoadingPicture {
  int PictureWidth = 0;  // the decoded picture
  int PictureHeight = 0;
  int Width = 0;  // its texture (power-of-two sides), RGB rows from the top
  int Height = 0;
  std::vector<uint8_t> Pixels;
  std::string Error;  // why it cannot be shown; the rest is empty then
};
TLoadingPicture PrepareLoadingPicture(const uint8_t* jpeg, size_t size);
void DrawLoadingPicture(const TLoadingPicture& picture, int drawableWidth, int drawableHeight);

// Hides the picture: clears colour (to black) and depth, so a first frame in
// which no part clears starts from the form's black, not from the picture.
void HideLoadingPicture();

}  // namespace moxa::app
