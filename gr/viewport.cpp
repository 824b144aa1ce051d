#include "gr/viewport.h"

#include "gr/opengl.h"

namespace moxa::gr {

void TgrViewPort::UpdateFromCanvas() {
  if (Canvas == nullptr) return;
  int width = 0, height = 0;
  Canvas->DrawableSize(&width, &height);
  SetViewRect({0, 0, width, height});
}

bool TgrViewPort::Action() {
  const TRect& r = ViewRect;
  if (r.Left == r.Right || r.Top == r.Bottom) return true;
  GL.glDepthRange(DepthRangeNear, DepthRangeFar);
  GL.glDepthFunc(static_cast<GLenum>(DepthFunc));
  if (DepthTest)
    GL.glEnable(GL_DEPTH_TEST);
  else
    GL.glDisable(GL_DEPTH_TEST);
  GL.glDepthMask(DepthWrite ? GL_TRUE : GL_FALSE);
  GL.glViewport(r.Left, r.Top, r.Right, r.Bottom);
  GL.glMatrixMode(GL_PROJECTION);
  GL.glLoadIdentity();
  if (Orthographic)
    GL.glOrtho(0.0, r.Right, r.Bottom, 0.0, NearPlane, FarPlane);
  else
    GL.gluPerspective(FieldOfView, static_cast<double>(r.Right) / static_cast<double>(r.Bottom),
                      NearPlane, FarPlane);
  GL.glMatrixMode(GL_MODELVIEW);
  return true;
}

}  // namespace moxa::gr
