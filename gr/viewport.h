#pragma once
// TgrViewPort sets, once per frame, everything that depends on the window's
// size and on the depth buffer's use; TgrCanvas is the one made for the main
// window. Action, unless the rectangle is empty (then it changes nothing):
// depth range, depth function, depth test on/off, depth mask, glViewport on
// the rectangle (GL counts rows from the surface's bottom; at the origin this
// is glViewport(0, 0, Right, Bottom)), projection = identity then
// gluPerspective(FieldOfView, Width / Height, NearPlane, FarPlane) (or a pixel
// glOrtho with the origin at the top left when Orthographic), and the
// model-view matrix selected (its content untouched). It never runs its
// children nor calls Restore.
//
// The main routine: SetCanvas(window), SetNearPlane(10), SetFarPlane(10000),
// SetFieldOfView(40), SetDepthTest(true), SetKeepAspect(true),
// UpdateFromCanvas(), Action(); then every frame UpdateFromCanvas() and
// Action() before the parts draw.
//
// The show's picture is 4:3 whatever the window's shape (PictureRect). With
// KeepAspect the rectangle is the picture inside the surface (the drawable);
// Action then also paints the bars around it black and scissors drawing to the
// picture, so a part's clear or full-screen quad stays inside it.
#include <cstdint>

#include "gr/tree.h"
#include "platform/window.h"

namespace moxa::gr {

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The letterbox rule: the show's 4:3 picture inside a width x height target,
// in the target's pixels from its top-left corner. As large as fits, centred;
// the side that does not fill the target is rounded to the nearest pixel, and
// an odd leftover puts the extra pixel in the right or bottom bar. At least
// 1 x 1 for any target of at least 1 x 1; all 0 when a side is 0 or less.
//   640 x 480 -> 0, 0, 640, 480     1000 x 500 -> 166, 0, 833, 500
//   500 x 700 -> 0, 162, 500, 537   1280 x 1024 -> 0, 32, 1280, 992
TRect PictureRect(int32_t width, int32_t height);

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
  void SetKeepAspect(bool on) { KeepAspect = on; }
  // The surface (drawable) the view lies in: ViewRect becomes PictureRect of
  // it with KeepAspect, else (0, 0, width, height). A surface with a side of 0
  // or less changes nothing (the last rectangle stays, so Width() and
  // Height() never become 0 once set).
  void SetSurface(int32_t width, int32_t height);
  // SetSurface with the drawable size of Canvas.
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
  bool KeepAspect = false;
  // Set by SetSurface; 0 before: the surface is taken to end at ViewRect's
  // bottom right, and the scissor and the bars are left alone.
  int32_t SurfaceWidth = 0;
  int32_t SurfaceHeight = 0;

 private:
  void FenceInPicture() const;
};

class TgrCanvas : public TgrViewPort {};

}  // namespace moxa::gr
