#pragma once
// TLogoRot: one object of an ASE model, converted per face, drawn 100 units in
// front of the eye and turning counter-clockwise about the viewing axis at one
// degree per hundredth of a second (angle = LocalTime mod 360, as a float).
//
// It sets no lighting, colour, texture or depth state: the mesh is drawn with
// whatever the viewport and the parts before it left. Render changes only the
// model-view matrix (left as the translation and the rotation) and what the
// mesh's painter enables; a non-zero clearMask is cleared first.
//
// Setup throws platform::Error when the model file cannot be opened
// ("Cannot open file <name>") or holds no usable object of the given name
// (the message names the object and the file).
#include <cstdint>
#include <memory>

#include "runtime/demo_part.h"

namespace moxa::gr {
class TgrPrimitive;
}

namespace moxa::parts {

// What the content table hands to TLogoRot::Setup; read during the call only.
struct TLogoRotParams {
  const char* FileName = nullptr;
  // Compared exactly, letter case included.
  const char* ObjectName = nullptr;
};

class TLogoRot : public runtime::TDemoPart {
 public:
  TLogoRot();
  ~TLogoRot() override;

  // `params` points to a TLogoRotParams.
  void Setup(const runtime::TDemoContext& context, const void* params) override;
  void Render(uint32_t clearMask, float frameDelta, double demoTime) override;

  // The rotation in degrees at a local time: in [0, 360) for non-negative times.
  static float AngleAt(double localTime);
  const gr::TgrPrimitive* Mesh() const { return mesh_.get(); }

 private:
  std::unique_ptr<gr::TgrPrimitive> mesh_;
};

}  // namespace moxa::parts
