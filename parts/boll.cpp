/*
 * Turns a mesh into a breathing, sliding knot by keeping each vertex as three arcsines and a
 * length and rewriting the mesh from them. Setup must come before Render, which uses the mesh and
 * light it creates without checking them. Render moves the slide, deforms the vertices, recomputes
 * the normals and then lets DrawKnot apply chrome, light, rotations and mesh in that order.
 */
#include "parts/boll.h"

#include <algorithm>
#include <cmath>

#include "ase/ase_convert.h"
#include "ase/ase_reader.h"
#include "gr/drawless.h"
#include "gr/lights.h"
#include "gr/opengl.h"
#include "gr/primitive.h"
#include "gr/texture.h"
#include "platform/debug.h"

namespace moxa::parts {

namespace {

constexpr const char* kObjectName = "torus";
constexpr uint8_t kChromeUnit = 1;
constexpr float kDepth = -500.0f;

// The ratio is kept a valid arcsine argument whatever the length's rounding.
float AngleOf(float coordinate, float length) {
  return static_cast<float>(std::asin(std::clamp(static_cast<double>(coordinate) / length, -1.0, 1.0)));
}

// Factor 0 gives the original coordinate back, as the sine undoes the arcsine. Coordinate 3 at
// length 5 has angle 0.6435; factor 0.5 makes it 0.9653, so the result is about 4.11.
float Swing(float angle, float factor, float length) {
  return static_cast<float>(std::sin(angle * factor + angle) * length);
}

}  // namespace

TBaseVertex MakeBaseVertex(const gr::TVector3f& position) {
  TBaseVertex base;
  base.Length = gr::TVector::Length(position);
  // Dividing 0 by a zero length would give NaN angles; the zeros kept instead make DeformVertex
  // return the origin.
  if (base.Length > 0.0f) {
    base.XAngle = AngleOf(position.x, base.Length);
    base.YAngle = AngleOf(position.y, base.Length);
    base.ZAngle = AngleOf(position.z, base.Length);
  }
  return base;
}

gr::TVector3f DeformVertex(const TBaseVertex& base, float a, float b) {
  gr::TVector3f v;
  v.x = Swing(base.XAngle, a, base.Length);
  v.y = Swing(base.YAngle, b, base.Length);
  v.z = Swing(base.ZAngle, b, base.Length);
  return v;
}

TBoll::TBoll() = default;
TBoll::~TBoll() = default;

void TBoll::Setup(const runtime::TDemoContext& context, const void* params) {
  TDemoPart::Setup(context, params);
  xPosition_ = kStartX;
  {
    const auto reader = ase::TASE_Tokenizer::LoadFromFile(kModelFile);
    mesh_ = ase::GeomToPrimitive(*reader, kObjectName, true);
  }
  light_ = gr::Create<gr::TgrLight>();
  light_->SetPosition(gr::TVector::Make4(0.0f, 0.0f, -700.0f, 1.0f));
  light_->SetEyeRelative(true);
  light_->SetLightIndex(0);

  // Deform matches entries to vertices by index, so an index without vertex data still keeps its
  // (zero) entry.
  base_.resize(static_cast<size_t>(mesh_->VertexCount));
  for (int32_t i = 0; i < mesh_->VertexCount; ++i) {
    const float* p = mesh_->VertexAt(i);
    if (p != nullptr) base_[static_cast<size_t>(i)] = MakeBaseVertex(gr::TVector3f{p[0], p[1], p[2]});
  }
  SetupChrome();
}

void TBoll::SetupChrome() {
  chrome_ = gr::Create<gr::TgrTexture>();
  chrome_->SetTextureUnit(kChromeUnit);
  gr::TgrTexMap2d* map = chrome_->TexMap();
  chromeLoaded_ = map->LoadFromFile(kChromeFile, kChromeSize, kChromeSize);
  map->SetTiled(false);
  map->SetLinear(true);
  if (chromeLoaded_) {
    map->Prepare();
  } else {
    platform::DebugOutput(std::string("TBoll: picture ") + kChromeFile + " not loaded, drawing the knot untextured");
  }
  gr::TgrTextureAutoCoord* coords = chrome_->AutoCoord();
  for (int coord = 0; coord < 2; ++coord) {  // S and T
    coords->SetGenEnabled(coord, true);
    coords->SetGenMode(coord, gr::tgSphereMap);
  }
  chrome_->TexEnv()->asSimple()->SetEnvMode(gr::teModulate);
  chrome_->SetAutoRestore(false);
}

void TBoll::Deform(float a, float b) {
  const int32_t count = std::min(mesh_->VertexCount, static_cast<int32_t>(base_.size()));
  for (int32_t i = 0; i < count; ++i) {
    float* p = mesh_->VertexAt(i);
    if (p == nullptr) continue;
    // Starting from base_ and not from the current vertex keeps rounding errors from building up
    // over the frames.
    const gr::TVector3f v = DeformVertex(base_[static_cast<size_t>(i)], a, b);
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
  }
}

void TBoll::Rewind() {
  TDemoPart::Rewind();
  xPosition_ = kStartX;
}

void TBoll::Render(uint32_t clearMask, float frameDelta, double demoTime) {
  // Runs even when drawing is silenced, so replayed frames still move the slide: a frameDelta of 2
  // takes 500 to 498.8.
  xPosition_ -= frameDelta * kSlidePerHundredth;
  TDemoPart::Render(clearMask, frameDelta, demoTime);
  using gr::GL;
  // a stays within -0.5 to 0.5, but b reaches -1 to 1: at 1 the y and z angles double, at -1 they
  // are 0 and the knot lies flat on the x axis.
  const float a = static_cast<float>(std::sin(LocalTime / 143.0) / 2.0);
  const float b = static_cast<float>(std::sin(LocalTime / 400.0));
  if (clearMask != 0) GL.glClear(clearMask);
  GL.glEnable(GL_CULL_FACE);
  // Every frame computes the shape afresh from the base vertices, so a
  // replayed frame that draws nothing can leave it out.
  if (!gr::DrawingSilenced()) {
    Deform(a, b);
    mesh_->ComputeNormals();
  }
  GL.glEnable(GL_LIGHTING);
  GL.glEnable(GL_LIGHT0);
  GL.glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
  GL.glLoadIdentity();
  // A directional light from the viewer's side, taken under the identity.
  light_->SetPosition(gr::TVector::Make4(0.0f, 0.0f, 700.0f, 0.0f));
  light_->SetEyeRelative(false);
  GL.glTranslatef(xPosition_, 0.0f, kDepth);
  DrawKnot();
  GL.glDisable(GL_LIGHTING);
}

void TBoll::DrawKnot() {
  using gr::GL;
  if (chromeLoaded_) chrome_->Action();
  // GL transforms a light position by the matrix current when it is given, so the light comes
  // before the rotations; with w 0 the translation does not change its direction.
  light_->Action();
  GL.glEnable(GL_DEPTH_TEST);
  GL.glRotated(LocalTime, 1.0, 1.0, 1.0);
  GL.glRotated(LocalTime, 1.0, 0.0, 1.0);
  mesh_->Action();
  if (chromeLoaded_) chrome_->Restore();
}

}  // namespace moxa::parts
