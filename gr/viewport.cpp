#include "gr/viewport.h"

#include <algorithm>
#include <cstdint>

#include "gr/opengl.h"

namespace moxa::gr {
namespace {

// A rectangle in GL's window coordinates: rows counted from the bottom.
struct TGLBox {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

TGLBox ToGL(const TRect& r, int32_t surfaceHeight) {
  return {r.Left, surfaceHeight - r.Bottom, r.Right - r.Left, r.Bottom - r.Top};
}

void ClearBox(const TGLBox& box) {
  if (box.Width <= 0 || box.Height <= 0) return;
  GL.glScissor(box.X, box.Y, box.Width, box.Height);
  GL.glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

TRect PictureRect(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return {};
  const int64_t w = width, h = height;
  int64_t pictureWidth = w, pictureHeight = h;
  if (w * 3 >= h * 4)
    pictureWidth = std::min(w, std::max<int64_t>(1, (h * 8 + 3) / 6));  // h x 4 / 3, rounded
  else
    pictureHeight = std::min(h, std::max<int64_t>(1, (w * 3 + 2) / 4));  // w x 3 / 4, rounded
  TRect r;
  r.Left = static_cast<int32_t>((w - pictureWidth) / 2);
  r.Top = static_cast<int32_t>((h - pictureHeight) / 2);
  r.Right = r.Left + static_cast<int32_t>(pictureWidth);
  r.Bottom = r.Top + static_cast<int32_t>(pictureHeight);
  return r;
}

// A surface with no area (a window shrunk to nothing) keeps the last
// rectangle: the parts go on drawing with a shape that has a width and a
// height to divide by, and the GL state stays as the last frame set it.
void TgrViewPort::SetSurface(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  SurfaceWidth = width;
  SurfaceHeight = height;
  if (KeepAspect)
    SetViewRect(PictureRect(SurfaceWidth, SurfaceHeight));
  else
    SetViewRect({0, 0, SurfaceWidth, SurfaceHeight});
}

void TgrViewPort::UpdateFromCanvas() {
  if (Canvas == nullptr) return;
  int width = 0, height = 0;
  Canvas->DrawableSize(&width, &height);
  SetSurface(width, height);
}

// The bars are painted every frame (a swapped-in back buffer holds anything),
// opaque black, with the clear colour and scissor put back afterwards; then
// drawing is held inside the picture. A picture covering the whole surface
// needs neither.
void TgrViewPort::FenceInPicture() const {
  const TRect& r = ViewRect;
  if (SurfaceWidth <= 0 || SurfaceHeight <= 0) return;
  if (r.Left <= 0 && r.Top <= 0 && r.Right >= SurfaceWidth && r.Bottom >= SurfaceHeight) {
    GL.glDisable(GL_SCISSOR_TEST);
    return;
  }
  const TGLBox picture = ToGL(r, SurfaceHeight);
  GL.glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  GL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GL.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  GL.glEnable(GL_SCISSOR_TEST);
  ClearBox({0, 0, picture.X, SurfaceHeight});                                              // left
  ClearBox({picture.X + picture.Width, 0, SurfaceWidth - picture.X - picture.Width, SurfaceHeight});  // right
  ClearBox({0, 0, SurfaceWidth, picture.Y});                                               // bottom
  ClearBox({0, picture.Y + picture.Height, SurfaceWidth, SurfaceHeight - picture.Y - picture.Height});  // top
  GL.glPopAttrib();
  GL.glScissor(picture.X, picture.Y, picture.Width, picture.Height);
  GL.glEnable(GL_SCISSOR_TEST);
}

bool TgrViewPort::Action() {
  const TRect& r = ViewRect;
  if (r.Left >= r.Right || r.Top >= r.Bottom) return true;
  GL.glDepthRange(DepthRangeNear, DepthRangeFar);
  GL.glDepthFunc(static_cast<GLenum>(DepthFunc));
  if (DepthTest)
    GL.glEnable(GL_DEPTH_TEST);
  else
    GL.glDisable(GL_DEPTH_TEST);
  GL.glDepthMask(DepthWrite ? GL_TRUE : GL_FALSE);
  FenceInPicture();
  const TGLBox box = ToGL(r, SurfaceHeight > 0 ? SurfaceHeight : r.Bottom);
  GL.glViewport(box.X, box.Y, box.Width, box.Height);
  GL.glMatrixMode(GL_PROJECTION);
  GL.glLoadIdentity();
  if (Orthographic)
    GL.glOrtho(0.0, box.Width, box.Height, 0.0, NearPlane, FarPlane);
  else
    GL.gluPerspective(FieldOfView, static_cast<double>(box.Width) / static_cast<double>(box.Height),
                      NearPlane, FarPlane);
  GL.glMatrixMode(GL_MODELVIEW);
  return true;
}

}  // namespace moxa::gr
