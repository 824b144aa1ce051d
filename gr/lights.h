#pragma once
// Positional nodes and lights.
//
// TgrPositional: a node placed by the model-view matrix. Its Action records
// the current model-view matrix into Matrix when CaptureMatrix is set, then
// runs the node's Action (children, then Restore when AutoRestore).
//
// TgrLight: each Action enables GL_LIGHT0 + LightIndex and sets its position
// under the current model-view matrix (under the identity when EyeRelative,
// restoring the matrix afterwards), leaves the current colour white and the
// point size 5, then runs the positional Action so its children share the
// light's matrix. It never enables GL_LIGHTING nor disables its light.
#include <array>
#include <cstdint>

#include "gr/tree.h"
#include "gr/vectors.h"

namespace moxa::gr {

class TgrPositional : public TgrTree {
 public:
  bool Action() override;

  void SetCaptureMatrix(bool on) { CaptureMatrix = on; }

  // Column-major, as OpenGL keeps it.
  std::array<float, 16> Matrix{};
  bool CaptureMatrix = false;
};

class TgrLight : public TgrPositional {
 public:
  bool Action() override;

  void SetLightIndex(int32_t index) { LightIndex = index; }
  void SetEyeRelative(bool on) { EyeRelative = on; }
  void SetPosition(const TVector4f& position) { Position = position; }

  bool EyeRelative = false;
  int32_t LightIndex = 0;
  // w 0: a directional light shining from (x, y, z); w 1: a point light there.
  TVector4f Position;
};

}  // namespace moxa::gr
