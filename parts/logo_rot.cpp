/*
 * Loads one named object at set-up and draws it turning, with the angle taken from LocalTime
 * itself and not summed from frame to frame, so uneven frames cause no drift.
 */
#include "parts/logo_rot.h"

#include <string>

#include "ase/ase_convert.h"
#include "ase/ase_reader.h"
#include "gr/opengl.h"
#include "gr/primitive.h"
#include "gr/vectors.h"

namespace moxa::parts {

namespace {

constexpr float kDistance = 100.0f;

}  // namespace

TLogoRot::TLogoRot() = default;
TLogoRot::~TLogoRot() = default;

void TLogoRot::Setup(const runtime::TDemoContext& context, const void* params) {
  TDemoPart::Setup(context, params);
  // params must point to a TLogoRotParams, as it is read unconditionally; only the names inside
  // may be null.
  const auto& p = *static_cast<const TLogoRotParams*>(params);
  const auto reader = ase::TASE_Tokenizer::LoadFromFile(p.FileName != nullptr ? p.FileName : "");
  mesh_ = ase::GeomToPrimitive(*reader, p.ObjectName != nullptr ? p.ObjectName : "", false);
}

// A local time of 450 gives 90 degrees.
float TLogoRot::AngleAt(double localTime) { return gr::FloatMod(static_cast<float>(localTime), 360.0f); }

void TLogoRot::Render(uint32_t clearMask, float frameDelta, double demoTime) {
  TDemoPart::Render(clearMask, frameDelta, demoTime);
  using gr::GL;
  if (clearMask != 0) GL.glClear(clearMask);
  GL.glLoadIdentity();
  GL.glTranslatef(0.0f, 0.0f, -kDistance);
  GL.glRotatef(AngleAt(LocalTime), 0.0f, 0.0f, 1.0f);
  mesh_->Action();
}

}  // namespace moxa::parts
