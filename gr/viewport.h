#pragma once
// TgrViewPort sets, once per frame, everything that depends on the window's
// size and on the depth buffer's use; TgrCanvas is the one made for the main
// window. Action, unless the rectangle is empty (then it changes nothing):
// depth range, depth function, depth test on/off, depth mask, glViewport(0, 0,
// Right, Bottom), projection = identity then gluPerspective(FieldOfView,
// Right / Bottom, NearPlane, FarPlane) (or a pixel glOrtho with the origin at
// the top left when Orthographic), and the model-view matrix selected (its
// content untouched). It never runs its children nor calls Restore.
//
// The main routine: SetCanvas(window), SetNearPlane(10), SetFarPlane(10000),
// SetFieldOfView(40), SetDepthTest(true), UpdateFromCanvas(), Action(); then
// every frame UpdateFromCanvas() and Action() before the parts draw.
#include <cstdint>

#include "gr/tree.h"
#include "platform/window.h"

namespace moxa::gr {

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TgrViewPort : public TgrTree {
 public:
  bool Action() override;
  bool Restore() override { return true; }

  // The window is referred to, not owned; UpdateFromCanvas needs it.
  void SetCanvas(platform::Window* canvas) { Canvas = canvas; }
  void SetNearPlane(float value) { NearPlane = value; }
  void SetFarPlane(float value) { FarPlane = value; }
  void SetFieldOfView(float value) { FieldOfView = value; }
  void SetDepthTest(bool on) { DepthTest = on; }
  void SetViewRect(const TRect& rect) { ViewRect = rect; }
  // ViewRect becomes (0, 0, drawable width, drawable height) of Canvas.
  void UpdateFromCanvas();
  float Width() const { return static_cast<float>(ViewRect.Right - ViewRect.Left); }
  float Height() const { return static_cast<float>(ViewRect.Bottom - ViewRect.Top); }

  TRect ViewRect;
  bool Orthographic = false;
  float FarPlane = 1000.0f;
  float NearPlane = 1.0f;
  float FieldOfView = 0.0f;  // degrees, vertical
  platform::Window* Canvas = nullptr;
  double DepthRangeNear = 0.0;
  double DepthRangeFar = 1.0;
  int32_t DepthFunc = 0x201;  // GL_LESS
  bool DepthTest = true;
  bool DepthWrite = true;
};

class TgrCanvas : public TgrViewPort {};

}  // namespace moxa::gr
