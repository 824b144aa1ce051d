#include "gr/lights.h"

#include "gr/opengl.h"

namespace moxa::gr {

bool TgrPositional::Action() {
  if (CaptureMatrix) GL.glGetFloatv(GL_MODELVIEW_MATRIX, Matrix.data());
  return TgrTree::Action();
}

bool TgrLight::Action() {
  if (EyeRelative) {
    GL.glPushMatrix();
    GL.glLoadIdentity();
  }
  // Unsigned, so an index outside the implementation's lights (negative or
  // huge) becomes an enumeration OpenGL rejects, never an overflow.
  const GLenum light = GLenum{GL_LIGHT0} + static_cast<GLenum>(LightIndex);
  GL.glEnable(light);
  const GLfloat position[4] = {Position.x, Position.y, Position.z, Position.w};
  GL.glLightfv(light, GL_POSITION, position);
  GL.glColor3f(1.0f, 1.0f, 1.0f);
  GL.glPointSize(5.0f);
  TgrPositional::Action();
  if (EyeRelative) GL.glPopMatrix();
  return true;
}

}  // namespace moxa::gr
