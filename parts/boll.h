#pragma once
// TBoll: the chrome torus knot. The object "torus" of "torusknot.ase",
// converted indexed, sphere-mapped with "CHROMIC.tga" (256 x 256, texture
// unit 1 when multitexturing is available), lit by light 0, tumbling about
// two axes (LocalTime degrees about (1, 1, 1), then about (1, 0, 1)), sliding
// from right to left at depth 500 and breathing: every frame each vertex
// coordinate becomes length x sin(angle x (1 + factor)), where angle is the
// coordinate's arcsine over the vertex's distance from the origin (taken once
// at set-up) and the factor is a = sin(L / 143) / 2 for x and
// b = sin(L / 400) for y and z; then the normals are recomputed. A vertex at
// the origin stays there.
//
// The slide moves 0.6 x frameDelta units per frame (one unit per sixtieth of
// a second), starting from 500, so its speed does not depend on the display's
// refresh rate. The position is never reset.
//
// OpenGL state left behind: GL_CULL_FACE, GL_DEPTH_TEST and GL_LIGHT0 on;
// two-sided lighting; GL_LIGHTING off; on the chrome unit (unit 1, then the
// active unit, with multitexturing) GL_TEXTURE_2D off, environment modulate,
// sphere-map generation of S and T still on; current colour white; point size
// 5; the model-view matrix with the translation and both rotations.
//
// Setup throws platform::Error when the model cannot be opened or has no
// usable object "torus". A chrome picture that cannot be loaded is not
// uploaded: the knot is then drawn lit but untextured, and Setup writes one
// line on the debug channel.
#include <cstdint>
#include <memory>
#include <vector>

#include "gr/vectors.h"
#include "runtime/demo_part.h"

namespace moxa::gr {
class TgrLight;
class TgrPrimitive;
class TgrTexture;
}  // namespace moxa::gr

namespace moxa::parts {

// A vertex as the deformation sees it: the arcsine of each coordinate over
// the length, in radians, and the length.
struct TBaseVertex {
  float XAngle = 0.0f;
  float YAngle = 0.0f;
  float ZAngle = 0.0f;
  float Length = 0.0f;
};

// A vertex at the origin gives zero angles and length.
TBaseVertex MakeBaseVertex(const gr::TVector3f& position);
// (sin(XAngle * a + XAngle), sin(YAngle * b + YAngle), sin(ZAngle * b + ZAngle)) * Length.
gr::TVector3f DeformVertex(const TBaseVertex& base, float a, float b);

class TBoll : public runtime::TDemoPart {
 public:
  static constexpr float kStartX = 500.0f;
  // Slide per hundredth of a second: one unit per frame at 60 frames per second.
  static constexpr float kSlidePerHundredth = 0.6f;
  // The knot's model, the chrome picture and its texture side.
  static constexpr const char* kModelFile = "torusknot.ase";
  static constexpr const char* kChromeFile = "CHROMIC.tga";
  static constexpr int kChromeSize = 256;

  TBoll();
  ~TBoll() override;

  // Reads the model and the chrome picture from the working directory; `params` is ignored.
  void Setup(const runtime::TDemoContext& context, const void* params) override;
  void Render(uint32_t clearMask, float frameDelta, double demoTime) override;
  // The slide starts again from kStartX.
  void Rewind() override;

  float XPosition() const { return xPosition_; }
  const gr::TgrPrimitive* Mesh() const { return mesh_.get(); }
  bool ChromeLoaded() const { return chromeLoaded_; }

 private:
  void SetupChrome();
  void Deform(float a, float b);
  void DrawKnot();

  std::unique_ptr<gr::TgrPrimitive> mesh_;
  std::vector<TBaseVertex> base_;
  std::unique_ptr<gr::TgrLight> light_;
  std::unique_ptr<gr::TgrTexture> chrome_;
  bool chromeLoaded_ = false;
  float xPosition_ = kStartX;
};

}  // namespace moxa::parts
