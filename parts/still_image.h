#pragma once
// TStillImage: one TGA picture stretched over the whole screen, the picture's
// first row along the bottom edge. With Blend set it is laid over what is
// there by its own alpha (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); without, the
// caller's blending (and colour mask) apply, which is what the wipes rely on.
//
// Render draws correctly under any projection, blend function and colour mask
// the caller has set, and restores every attribute group and the projection
// matrix; it leaves the matrix mode GL_MODELVIEW with the identity loaded.
// A non-zero clearMask is cleared first (colour and depth for 0x4100).
//
// A picture that cannot be loaded (missing, unreadable, or a name not ending
// in ".tga" in any case) is never uploaded: the part then draws a mid-grey
// quad, and Setup writes one line on the debug channel.
//
// Sync values are stored and move a fade state, but never reach the picture:
// the quad is always drawn with alpha 1.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/demo_part.h"

namespace moxa::gr {
class TgrTexture;
}

namespace moxa::parts {

// What the content table hands to TStillImage::Setup; read during the call only.
struct TStillImageParams {
  const char* FileName = nullptr;
  // Texture size the picture is scaled to; 0 or less: its own size rounded up
  // to a power of two.
  int32_t TextureWidth = 0;
  int32_t TextureHeight = 0;
  // Non-zero: blend by the picture's alpha. The content table writes 0xFFFF or 0.
  uint16_t Blend = 0;
};

class TStillImage : public runtime::TDemoPart {
 public:
  TStillImage();
  ~TStillImage() override;

  // `params` points to a TStillImageParams.
  void Setup(const runtime::TDemoContext& context, const void* params) override;
  void SetSyncValue(float value) override;
  // The two times are not used for drawing.
  void Render(uint32_t clearMask, float frameDelta, double demoTime) override;
  // The fade state back to 0.
  void Rewind() override;

  const std::string& FileName() const { return fileName_; }
  bool Blend() const { return blend_; }
  bool PictureLoaded() const { return loaded_; }
  int FadeState() const { return fadeState_; }

 private:
  void AdvanceFade(double demoTime);
  void DrawQuad() const;

  std::unique_ptr<gr::TgrTexture> texture_;
  std::string fileName_;
  bool blend_ = false;
  bool loaded_ = false;
  // 0 -> 1 on a sync value, 1 -> 2 at the next Render (fade in),
  // 2 -> 3 on a sync value, 3 -> 4 at the next Render (fade out).
  int fadeState_ = 0;
  double fadeStart_ = 0.0;
  double fadeDuration_ = 100.0;
};

}  // namespace moxa::parts
