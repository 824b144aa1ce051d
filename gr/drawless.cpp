#include "gr/drawless.h"

namespace moxa::gr {
namespace {

// A do-nothing function of exactly the entry point's type.
template <typename F>
struct Nothing;
template <typename R, typename... A>
struct Nothing<R (*)(A...)> {
  static R Call(A...) { return R(); }
};

template <typename F>
void Silence(F& entry) {
  if (entry != nullptr) entry = &Nothing<F>::Call;
}

// The entry points that produce pixels (or wait for them) and change no state
// a later call can see. Vertex calls only draw between glBegin and glEnd;
// the attribute calls made there (colour, normal, texture coordinate) still
// run, so the current values after a primitive are the same.
#define MOXA_DRAWING_ENTRIES(X)                                                                         \
  X(glBegin) X(glEnd) X(glArrayElement) X(glDrawArrays) X(glDrawElements) X(glDrawPixels) X(glBitmap) \
  X(glClear) X(glAccum) X(glCopyPixels) X(glCallList) X(glCallLists) X(glFinish) X(glFlush)           \
  X(glEvalMesh1) X(glEvalMesh2) X(glEvalPoint1) X(glEvalPoint2) X(glEvalCoord1d) X(glEvalCoord1dv)    \
  X(glEvalCoord1f) X(glEvalCoord1fv) X(glEvalCoord2d) X(glEvalCoord2dv) X(glEvalCoord2f)              \
  X(glEvalCoord2fv) X(glRectd) X(glRectdv) X(glRectf) X(glRectfv) X(glRecti) X(glRectiv) X(glRects)   \
  X(glRectsv) X(glVertex2d) X(glVertex2dv) X(glVertex2f) X(glVertex2fv) X(glVertex2i) X(glVertex2iv)  \
  X(glVertex2s) X(glVertex2sv) X(glVertex3d) X(glVertex3dv) X(glVertex3f) X(glVertex3fv)              \
  X(glVertex3i) X(glVertex3iv) X(glVertex3s) X(glVertex3sv) X(glVertex4d) X(glVertex4dv)              \
  X(glVertex4f) X(glVertex4fv) X(glVertex4i) X(glVertex4iv) X(glVertex4s) X(glVertex4sv)              \
  X(gluSphere) X(gluCylinder) X(gluDisk) X(gluPartialDisk) X(glBlitFramebuffer)

bool silenced = false;

}  // namespace

bool DrawingSilenced() { return silenced; }

TgrDrawlessScope::TgrDrawlessScope() : saved_(GL) {
  silenced = true;
#define MOXA_SILENCE(name) Silence(GL.name);
  MOXA_DRAWING_ENTRIES(MOXA_SILENCE)
#undef MOXA_SILENCE
}

TgrDrawlessScope::~TgrDrawlessScope() {
  GL = saved_;
  silenced = false;
}

TgrSavedState::~TgrSavedState() { Release(); }

void TgrSavedState::Save() {
  Release();
  GL.glPushAttrib(GL_ALL_ATTRIB_BITS);
  GL.glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  SaveMatrices();
  saved_ = true;
}

// A pop consumes the entry, so the state is pushed again at once for the next Restore.
void TgrSavedState::Restore() {
  if (!saved_) return;
  GL.glPopClientAttrib();
  GL.glPopAttrib();
  GL.glPushAttrib(GL_ALL_ATTRIB_BITS);
  GL.glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  RestoreMatrices();
}

void TgrSavedState::Release() {
  if (!saved_) return;
  saved_ = false;
  if (GL.glPopAttrib == nullptr) return;  // the libraries are already gone
  GL.glPopClientAttrib();
  GL.glPopAttrib();
}

void TgrSavedState::SaveMatrices() {
  GL.glGetFloatv(GL_MODELVIEW_MATRIX, modelView_.data());
  GL.glGetFloatv(GL_PROJECTION_MATRIX, projection_.data());
  GLint units = 1;
  GLint active = GL_TEXTURE0_ARB;
  if (GL.glActiveTextureARB != nullptr) {
    GL.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    GL.glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  }
  texture_.assign(static_cast<size_t>(units > 0 ? units : 1), Matrix{});
  for (size_t unit = 0; unit < texture_.size(); ++unit) {
    if (GL.glActiveTextureARB != nullptr) GL.glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    GL.glGetFloatv(GL_TEXTURE_MATRIX, texture_[unit].data());
  }
  if (GL.glActiveTextureARB != nullptr) GL.glActiveTextureARB(static_cast<GLenum>(active));
}

// The matrix mode and active unit come back with the attributes; the matrices
// are loaded under them and the mode and unit are put back after.
void TgrSavedState::RestoreMatrices() const {
  GLint mode = GL_MODELVIEW;
  GLint active = GL_TEXTURE0_ARB;
  GL.glGetIntegerv(GL_MATRIX_MODE, &mode);
  if (GL.glActiveTextureARB != nullptr) GL.glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glLoadMatrixf(modelView_.data());
  GL.glMatrixMode(GL_PROJECTION);
  GL.glLoadMatrixf(projection_.data());
  GL.glMatrixMode(GL_TEXTURE);
  for (size_t unit = 0; unit < texture_.size(); ++unit) {
    if (GL.glActiveTextureARB != nullptr) GL.glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    GL.glLoadMatrixf(texture_[unit].data());
  }
  if (GL.glActiveTextureARB != nullptr) GL.glActiveTextureARB(static_cast<GLenum>(active));
  GL.glMatrixMode(static_cast<GLenum>(mode));
}

}  // namespace moxa::gr
