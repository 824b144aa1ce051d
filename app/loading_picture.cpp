/*
 * Decodes a JPEG into a padded texture image and draws it with fixed-function OpenGL.
 * PrepareLoadingPicture makes no OpenGL calls and carries a failure in the result's Error, so it
 * can run apart from the drawing. DrawLoadingPicture needs the context: it saves the state, clears
 * to black, draws the picture through a texture that lives only for that call, and restores the
 * state. HideLoadingPicture, by contrast, leaves its black clear colour set.
 */
#include "app/loading_picture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gr/opengl.h"
#include "gr/viewport.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/jpeg.h"

namespace moxa::app {
namespace {

using gr::GL;

// 640 gives 1024 and 512 stays 512; zero or less gives 1.
int PowerOfTwoAtLeast(int value) {
  int p = 1;
  while (p < value) p *= 2;
  return p;
}

// OpenGL 1.1 textures have power-of-two sides: the picture sits in the
// top-left corner of a larger texture whose first row is the picture's top.
// The padding repeats the picture's last column and row, so filtering at the
// picture's right and bottom edges sees no black.
TLoadingPicture Pad(const platform::RgbImage& image) {
  TLoadingPicture texture;
  texture.PictureWidth = image.Width;
  texture.PictureHeight = image.Height;
  texture.Width = PowerOfTwoAtLeast(image.Width);
  texture.Height = PowerOfTwoAtLeast(image.Height);
  // Widened to size_t before multiplying, so the product is not computed in int. A 640x480 picture
  // takes 1024 * 512 * 3 = 1572864 bytes.
  texture.Pixels.resize(static_cast<size_t>(texture.Width) * texture.Height * 3);
  const size_t row = static_cast<size_t>(image.Width) * 3;
  const size_t stride = static_cast<size_t>(texture.Width) * 3;
  for (int y = 0; y < texture.Height; ++y) {
    uint8_t* out = &texture.Pixels[stride * y];
    // Rows past the picture reuse its last one: for a height of 480, rows 480 to 511 copy row 479.
    // The picture must have at least one row and one column.
    std::copy_n(&image.Pixels[row * std::min(y, image.Height - 1)], row, out);
    // For a width of 640, row is 1920 and stride 3072, so the last pixel (bytes 1917 to 1919) is
    // repeated 384 times.
    for (size_t x = row; x < stride; x += 3) std::copy_n(out + row - 3, 3, out + x);
  }
  return texture;
}

// The attribute stack does not hold matrices, so both are pushed on their own stacks. Attributes
// go first, while the caller's matrix mode is still set.
void SaveState() {
  GL.glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT |
                 GL_TRANSFORM_BIT);
  GL.glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  GL.glMatrixMode(GL_PROJECTION);
  GL.glPushMatrix();
  GL.glLoadIdentity();
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glPushMatrix();
  GL.glLoadIdentity();
}

// Undoes SaveState in reverse. glPopAttrib comes last because it brings back the matrix mode that
// the calls above change.
void RestoreState() {
  GL.glMatrixMode(GL_PROJECTION);
  GL.glPopMatrix();
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glPopMatrix();
  GL.glPopClientAttrib();
  GL.glPopAttrib();
}

GLuint Upload(const TLoadingPicture& texture) {
  GLuint name = 0;
  GL.glGenTextures(1, &name);
  GL.glBindTexture(GL_TEXTURE_2D, name);
  // Rows are packed without gaps; the default alignment of 4 would misread the 3 or 6 byte rows of
  // a texture 1 or 2 pixels wide.
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only level 0 is uploaded. The default minifying filter expects mipmaps, and without them the
  // texture would be incomplete.
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texture.Width, texture.Height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                  texture.Pixels.data());
  return name;
}

// Under the identity matrices of SaveState the corners at -1 and 1 fill the viewport. The
// texture's first row is the picture's top, so 0 goes to the upper edge. For 640x480 in 1024x512,
// right is 0.625 and bottom 0.9375, which leaves the padding out.
void DrawQuad(float right, float bottom) {
  GL.glBegin(GL_QUADS);
  GL.glTexCoord2f(0.0f, bottom);
  GL.glVertex2f(-1.0f, -1.0f);
  GL.glTexCoord2f(right, bottom);
  GL.glVertex2f(1.0f, -1.0f);
  GL.glTexCoord2f(right, 0.0f);
  GL.glVertex2f(1.0f, 1.0f);
  GL.glTexCoord2f(0.0f, 0.0f);
  GL.glVertex2f(-1.0f, 1.0f);
  GL.glEnd();
}

void DrawPicture(const TLoadingPicture& texture) {
  const GLuint name = Upload(texture);
  GL.glDisable(GL_DEPTH_TEST);
  GL.glDisable(GL_LIGHTING);
  GL.glDisable(GL_BLEND);
  GL.glEnable(GL_TEXTURE_2D);
  DrawQuad(static_cast<float>(texture.PictureWidth) / texture.Width,
           static_cast<float>(texture.PictureHeight) / texture.Height);
  GL.glDisable(GL_TEXTURE_2D);
  GL.glBindTexture(GL_TEXTURE_2D, 0);
  GL.glDeleteTextures(1, &name);
}

}  // namespace

TLoadingPicture PrepareLoadingPicture(const uint8_t* jpeg, size_t size) {
  try {
    return Pad(platform::DecodeJpeg(jpeg, size));
  } catch (const platform::Error& error) {
    TLoadingPicture none;
    none.Error = error.what();
    return none;
  }
}

void DrawLoadingPicture(const uint8_t* jpeg, size_t size, int drawableWidth, int drawableHeight) {
  DrawLoadingPicture(PrepareLoadingPicture(jpeg, size), drawableWidth, drawableHeight);
}

void DrawLoadingPicture(const TLoadingPicture& picture, int drawableWidth, int drawableHeight) {
  SaveState();
  GL.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // glClear is not limited by the viewport, so this blackens the bars as well.
  GL.glClear(GL_COLOR_BUFFER_BIT);
  // The 4:3 picture with black bars, like the show (GL counts rows from the bottom).
  const gr::TRect rect = gr::PictureRect(drawableWidth, drawableHeight);
  // The rectangle counts from the top: with a drawable 1000 high and Bottom at 900, the viewport
  // starts at 100 from the bottom.
  GL.glViewport(rect.Left, drawableHeight - rect.Bottom, rect.Right - rect.Left, rect.Bottom - rect.Top);
  if (picture.Error.empty())
    DrawPicture(picture);
  else
    platform::DebugOutput("Loading picture not shown: " + picture.Error);
  RestoreState();
}

void HideLoadingPicture() {
  GL.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace moxa::app
