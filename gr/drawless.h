#pragma once
// Drawing without pixels, for replaying frames whose only purpose is the state
// they leave behind (a seek rebuilds the show's history this way).
//
// TgrDrawlessScope: while one lives, the binding's entry points that make
// pixels or wait for them (glBegin/glEnd, every glVertex and glRect, array
// drawing, clears, bitmaps and pixel copies, evaluators, display-list calls,
// finish/flush, GLU's quadrics, framebuffer blits) do nothing, and every other
// entry point still reaches the driver. State (enables, colours, matrices,
// blending, texture bindings, lights) therefore changes exactly as in a real
// frame, and reading state (glGet*) answers as usual. A null entry stays null.
// The destructor puts the table back as it found it. Scopes do not nest.
//
// TgrSavedState: the context's whole server and client attribute state plus
// the model-view, projection and texture matrices, saved once (Save) and put
// back as often as needed (Restore), so a replay starts from the state the
// first frame of the show started from. Save pushes one entry on each
// attribute stack and keeps it there until the object ends (Release or the
// destructor pops it). Needs a current context throughout.
#include <array>
#include <vector>

#include "gr/opengl.h"

namespace moxa::gr {

class TgrDrawlessScope {
 public:
  TgrDrawlessScope();
  ~TgrDrawlessScope();
  TgrDrawlessScope(const TgrDrawlessScope&) = delete;
  TgrDrawlessScope& operator=(const TgrDrawlessScope&) = delete;

 private:
  TGLTable saved_;
};

// True while a TgrDrawlessScope lives. A part may skip work whose only
// effect is on the pixels of this frame (work a later frame redoes from
// scratch, such as recomputing a mesh's vertices from its base shape).
bool DrawingSilenced();

class TgrSavedState {
 public:
  TgrSavedState() = default;
  ~TgrSavedState();
  TgrSavedState(const TgrSavedState&) = delete;
  TgrSavedState& operator=(const TgrSavedState&) = delete;

  void Save();
  // Nothing when nothing was saved.
  void Restore();
  // Pops the saved entries; Restore does nothing afterwards.
  void Release();
  bool Saved() const { return saved_; }

 private:
  using Matrix = std::array<GLfloat, 16>;

  void SaveMatrices();
  void RestoreMatrices() const;

  bool saved_ = false;
  Matrix modelView_{};
  Matrix projection_{};
  std::vector<Matrix> texture_;  // one per texture unit
};

}  // namespace moxa::gr
