#pragma once
// Parts that blend pictures over time.
//
// TFadeClear: a black veil over the whole screen whose opacity follows the
// sync values (alpha = value / 1000; opaque before the first value). It clears
// only the depth buffer, never colour, so what is on screen (also the previous
// frame) stays under the veil. State left behind: lighting, blend enable and
// blend function as on entry; depth test and depth writes on; current colour
// (0, 0, 0, veil alpha); model-view matrix the translation by (0, 0, -distance).
//
// TDestinationAlpha: the base of wipes. Render writes a mask into destination
// alpha only (RenderMask), then draws FromPart where the mask is 0 and ToPart
// where it is 1 (RenderFrom, RenderTo), alpha write-protected so the mask
// survives. Result per pixel with mask A, old colour C0, outgoing F, incoming
// T: T * A + (F * (1 - A) + C0 * A) * (1 - A). Either part may be null (that
// pass is skipped); the wipe refers to them and owns neither. State left
// behind: colour mask all on; blending off with the function last set; depth
// test and depth writes on; the mask in destination alpha.
//
// TVerticalDA: the wipe the show uses. Its mask picture (8-bit: an alpha
// texture) is shown one column at a time, s = LocalTime / 500 (clamped at the
// picture's right edge after 5 seconds), stretched across the screen with the
// picture's first row at the bottom. The mask texture clamps to its edge
// texels (not GL_CLAMP's border), so the finished wipe shows the incoming part
// fully. State left behind in addition:
// GL_TEXTURE_2D off on unit 0 with environment GL_REPLACE; current colour
// (0, 0, 0, 0) unless a called part changed it; the model-view matrix as the
// last called part left it. A mask picture that could not be loaded gives a
// uniform mid-grey mask (0.5 everywhere) and one line on the debug channel.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/demo_part.h"

namespace moxa::gr {
class TgrTexture;
}

namespace moxa::parts {

// A quad with corners (+-10 * Aspect, +-10, 0) translated by (0, 0, -Distance)
// under an identity model-view matrix fills a perspective view of this
// vertical field of view (degrees) and this width / height exactly.
struct TScreenQuad {
  float Aspect = 0.0f;
  float Distance = 0.0f;
};
TScreenQuad ScreenQuadFor(float width, float height, float fieldOfView);

// Draws the untextured quad of `quad` at z 0 (corners in the order lower
// left, lower right, upper right, upper left).
void DrawScreenQuad(const TScreenQuad& quad);

class TFadeClear : public runtime::TDemoPart {
 public:
  // Opaque veil until the first sync value.
  void Setup(const runtime::TDemoContext& context, const void* params) override;
  void SetSyncValue(float value) override;
  // clearMask is ignored: only depth is cleared.
  void Render(uint32_t clearMask, float frameDelta, double demoTime) override;
  // Opaque again, as before the first value.
  void Rewind() override;

  float VeilAlpha() const { return veilAlpha_; }

 private:
  float veilAlpha_ = 1.0f;
};

class TDestinationAlpha : public runtime::TDemoPart {
 public:
  void Render(uint32_t clearMask, float frameDelta, double demoTime) override;

  // Each takes Render's arguments; nothing here.
  virtual void RenderMask(uint32_t clearMask, float frameDelta, double demoTime);
  virtual void RenderFrom(uint32_t clearMask, float frameDelta, double demoTime);
  virtual void RenderTo(uint32_t clearMask, float frameDelta, double demoTime);

  runtime::TDemoPart* FromPart = nullptr;
  runtime::TDemoPart* ToPart = nullptr;
  // Recomputed at every Render from the context's canvas.
  TScreenQuad Quad;
};

class TVerticalDA : public TDestinationAlpha {
 public:
  // Stores the three; nothing is loaded before Setup.
  TVerticalDA(std::string maskFileName, runtime::TDemoPart* fromPart, runtime::TDemoPart* toPart);
  ~TVerticalDA() override;

  // Loads and prepares the mask picture; `params` is ignored.
  void Setup(const runtime::TDemoContext& context, const void* params) override;
  void RenderMask(uint32_t clearMask, float frameDelta, double demoTime) override;
  void RenderFrom(uint32_t clearMask, float frameDelta, double demoTime) override;
  void RenderTo(uint32_t clearMask, float frameDelta, double demoTime) override;

  const std::string& MaskFileName() const { return maskFileName_; }
  bool MaskLoaded() const { return maskLoaded_; }
  // The mask column shown now: LocalTime / 500 (0 to 1 over the first 5 seconds).
  float MaskColumn() const { return static_cast<float>(LocalTime / 500.0); }

 private:
  void DrawMaskQuad(float s) const;

  std::string maskFileName_;
  std::unique_ptr<gr::TgrTexture> mask_;
  bool maskLoaded_ = false;
};

}  // namespace moxa::parts
