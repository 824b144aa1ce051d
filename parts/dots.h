#pragma once
// Tdots: a translucent magenta disc (radius 10, 40 segments) at depth 200 that
// jumps to the next entry of a fixed path with every sync value. It clears
// nothing and draws over what is on screen.
//
// The path has 51 entries: 0 to 15 run from (-100, 40) right along y = 40 in
// steps of 20 to (60, 40), then down along x = 60 to (60, -100); 16 to 50 are
// (0, 0), the centre of the view. The step starts at 0 and only grows; after
// the 51st sync value the dot stays on the last entry.
//
// OpenGL state left behind by Render: GL_LIGHTING and GL_CULL_FACE disabled;
// GL_BLEND disabled with the blend function (GL_SRC_ALPHA,
// GL_ONE_MINUS_SRC_ALPHA); depth test and depth writes on; current colour
// (1, 0, 1, 0.5); the model-view matrix holds the translation to the dot.
// Texturing is not touched: GL_TEXTURE_2D must be off, as every part leaves it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "gr/vectors.h"
#include "runtime/demo_part.h"

namespace moxa::parts {

class Tdots : public runtime::TDemoPart {
 public:
  static constexpr int kPathLength = 51;

  // Writes the path and sets the step to 0; `params` is ignored.
  void Setup(const runtime::TDemoContext& context, const void* params) override;
  // Every value is one step along the path, whatever the value.
  void SetSyncValue(float value) override;
  // clearMask and both times are not used for drawing.
  void Render(uint32_t clearMask, float frameDelta, double demoTime) override;
  // Back to step 0.
  void Rewind() override;

  int32_t Step() const { return step_; }
  // The eye-space (x, y) the dot is drawn at (z is -200).
  gr::TVector2f Position() const { return path_[static_cast<std::size_t>(step_)]; }

 private:
  void DrawDisc() const;

  std::array<gr::TVector2f, kPathLength> path_{};
  int32_t step_ = 0;
};

}  // namespace moxa::parts
