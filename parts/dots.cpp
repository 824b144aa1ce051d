/*
 * Draws a blended disc at a table position that advances with sync values, not with time. Setup
 * fills the table, SetSyncValue moves the index step_, and Render reads the entry through Position
 * and restores depth use afterwards.
 */
#include "parts/dots.h"

#include <cmath>

#include "gr/device.h"
#include "gr/opengl.h"

namespace moxa::parts {

namespace {

constexpr float kDepth = -200.0f;
constexpr double kRadius = 10.0;
constexpr int kSegments = 40;
constexpr double kSegmentAngle = 0.15707963267948966;  // pi / 20

}  // namespace

void Tdots::Setup(const runtime::TDemoContext& context, const void* params) {
  TDemoPart::Setup(context, params);
  step_ = 0;
  // Zeroes the whole path; the loops below fill entries 0 to 15 only, so the rest stay at the
  // centre.
  path_ = {};
  for (int i = 0; i <= 8; ++i) {
    path_[static_cast<size_t>(i)] = gr::TVector::Make2(-100.0f + 20.0f * static_cast<float>(i), 40.0f);
  }
  for (int i = 9; i <= 15; ++i) {
    // Entry 9 is at y = 20 and entry 15 at 40 - 140 = -100.
    path_[static_cast<size_t>(i)] = gr::TVector::Make2(60.0f, 40.0f - 20.0f * static_cast<float>(i - 8));
  }
}

// Keeps step_ within 0 to 50, which Position relies on for its unchecked index.
void Tdots::SetSyncValue(float value) {
  TDemoPart::SetSyncValue(value);
  // The path has no entry past the last one: the dot waits there.
  if (step_ < kPathLength - 1) ++step_;
}

void Tdots::Rewind() {
  TDemoPart::Rewind();
  step_ = 0;
}

void Tdots::Render(uint32_t clearMask, float frameDelta, double demoTime) {
  TDemoPart::Render(clearMask, frameDelta, demoTime);
  using gr::GL;
  const gr::TVector2f at = Position();
  GL.glLoadIdentity();
  GL.glTranslatef(at.x, at.y, kDepth);
  GL.glColor4f(1.0f, 0.0f, 1.0f, 0.5f);
  Context.Device->SetDepthBuffer(false);
  GL.glEnable(GL_BLEND);
  GL.glDisable(GL_LIGHTING);
  GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The rim runs clockwise (point 1 is about (1.56, 9.88)), which is back-facing under GL's
  // default winding, so culling could drop the disc.
  GL.glDisable(GL_CULL_FACE);
  DrawDisc();
  Context.Device->SetDepthBuffer(true);
  GL.glDisable(GL_BLEND);
}

void Tdots::DrawDisc() const {
  using gr::GL;
  GL.glBegin(GL_TRIANGLE_FAN);
  GL.glVertex2f(0.0f, 0.0f);
  // The rim starts at the top and point 40 closes the circle on point 0.
  for (int k = 0; k <= kSegments; ++k) {
    const double angle = k * kSegmentAngle;
    GL.glVertex2d(kRadius * std::sin(angle), kRadius * std::cos(angle));
  }
  GL.glEnd();
}

}  // namespace moxa::parts
