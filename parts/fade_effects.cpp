#include "parts/fade_effects.h"

#include <cmath>
#include <utility>

#include "gr/device.h"
#include "gr/opengl.h"
#include "gr/texture.h"
#include "gr/viewport.h"
#include "platform/debug.h"

namespace moxa::parts {

namespace {

constexpr float kHalfHeight = 10.0f;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// Where a wipe places the parts it calls, in front of the eye.
constexpr float kCalledPartDepth = -300.0f;
// Mask value drawn when the mask picture is missing: half outgoing, half incoming.
constexpr float kMissingMaskValue = 0.5f;

// GL_CLAMP blends the border colour (alpha 0) into the outermost half texel,
// so the mask would read half its value at s = 0, at every s past 1 and along
// the top and bottom rows: the finished wipe would stay half way. Clamping to
// the edge texels holds the mask at its right edge as intended.
void HoldMaskEdges(const gr::TgrTexMap2d& map) {
  using gr::GL;
  GL.glBindTexture(GL_TEXTURE_2D, map.TexName);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

TScreenQuad QuadOfCanvas(const runtime::TDemoContext& context) {
  const gr::TgrCanvas& canvas = *context.Canvas;
  return ScreenQuadFor(canvas.Width(), canvas.Height(), canvas.FieldOfView);
}

}  // namespace

TScreenQuad ScreenQuadFor(float width, float height, float fieldOfView) {
  TScreenQuad quad;
  quad.Aspect = width / height;
  quad.Distance = static_cast<float>(kHalfHeight / std::tan(fieldOfView / 2.0 * kDegreesToRadians));
  return quad;
}

void DrawScreenQuad(const TScreenQuad& quad) {
  using gr::GL;
  const float x = kHalfHeight * quad.Aspect;
  GL.glBegin(GL_QUADS);
  GL.glVertex3f(-x, -kHalfHeight, 0.0f);
  GL.glVertex3f(x, -kHalfHeight, 0.0f);
  GL.glVertex3f(x, kHalfHeight, 0.0f);
  GL.glVertex3f(-x, kHalfHeight, 0.0f);
  GL.glEnd();
}

// --- TFadeClear

void TFadeClear::Setup(const runtime::TDemoContext& context, const void* params) {
  TDemoPart::Setup(context, params);
  veilAlpha_ = 1.0f;
}

void TFadeClear::SetSyncValue(float value) {
  TDemoPart::SetSyncValue(value);
  veilAlpha_ = static_cast<float>(value / 1000.0);
}

void TFadeClear::Rewind() {
  TDemoPart::Rewind();
  veilAlpha_ = 1.0f;
}

void TFadeClear::Render(uint32_t clearMask, float frameDelta, double demoTime) {
  TDemoPart::Render(clearMask, frameDelta, demoTime);
  using gr::GL;
  GL.glClear(GL_DEPTH_BUFFER_BIT);
  Context.Device->SetDepthBuffer(false);
  const TScreenQuad quad = QuadOfCanvas(Context);
  GL.glLoadIdentity();
  GL.glTranslatef(0.0f, 0.0f, -quad.Distance);
  // One push of both groups saves what two nested pushes would; Mesa (22.x)
  // loses the lighting enable when two nested groups are popped.
  GL.glPushAttrib(GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT);
  GL.glDisable(GL_LIGHTING);
  GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GL.glEnable(GL_BLEND);
  GL.glColor4f(0.0f, 0.0f, 0.0f, veilAlpha_);
  DrawScreenQuad(quad);
  GL.glPopAttrib();
  Context.Device->SetDepthBuffer(true);
}

// --- TDestinationAlpha

void TDestinationAlpha::Render(uint32_t clearMask, float frameDelta, double demoTime) {
  TDemoPart::Render(clearMask, frameDelta, demoTime);
  using gr::GL;
  Quad = QuadOfCanvas(Context);
  if (clearMask != 0) GL.glClear(clearMask);
  Context.Device->SetDepthBuffer(false);
  GL.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  RenderMask(0, frameDelta, demoTime);
  Context.Device->SetDepthBuffer(true);
  GL.glEnable(GL_BLEND);
  if (FromPart != nullptr) {
    GL.glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    GL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    RenderFrom(0, frameDelta, demoTime);
  }
  if (ToPart != nullptr) {
    GL.glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
    GL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    RenderTo(0, frameDelta, demoTime);
  }
  GL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GL.glDisable(GL_BLEND);
}

void TDestinationAlpha::RenderMask(uint32_t, float, double) {}
void TDestinationAlpha::RenderFrom(uint32_t, float, double) {}
void TDestinationAlpha::RenderTo(uint32_t, float, double) {}

// --- TVerticalDA

TVerticalDA::TVerticalDA(std::string maskFileName, runtime::TDemoPart* fromPart, runtime::TDemoPart* toPart)
    : maskFileName_(std::move(maskFileName)) {
  FromPart = fromPart;
  ToPart = toPart;
}

TVerticalDA::~TVerticalDA() = default;

void TVerticalDA::Setup(const runtime::TDemoContext& context, const void* params) {
  TDestinationAlpha::Setup(context, params);
  mask_ = gr::Create<gr::TgrTexture>();
  gr::TgrTexMap2d* map = mask_->TexMap();
  maskLoaded_ = map->LoadFromFile(maskFileName_);
  map->SetTiled(false);
  map->SetLinear(true);
  if (maskLoaded_) {
    map->Prepare();
    HoldMaskEdges(*map);
  } else {
    platform::DebugOutput("TVerticalDA: mask picture " + maskFileName_ + " not loaded, using a mid-grey mask");
  }
  mask_->TexEnv()->asSimple()->SetEnvMode(gr::teReplace);
  mask_->SetAutoRestore(false);
}

void TVerticalDA::RenderMask(uint32_t, float, double) {
  using gr::GL;
  GL.glLoadIdentity();
  if (maskLoaded_) mask_->Action();
  GL.glTranslatef(0.0f, 0.0f, -Quad.Distance);
  GL.glPushAttrib(GL_LIGHTING_BIT);
  GL.glDisable(GL_LIGHTING);
  if (maskLoaded_) {
    GL.glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    DrawMaskQuad(MaskColumn());
  } else {
    GL.glColor4f(0.0f, 0.0f, 0.0f, kMissingMaskValue);
    DrawScreenQuad(Quad);
    GL.glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
  }
  GL.glPopAttrib();
  if (maskLoaded_) mask_->Restore();
}

void TVerticalDA::DrawMaskQuad(float s) const {
  using gr::GL;
  const float x = kHalfHeight * Quad.Aspect;
  // Every screen row shows one texel of column s: the picture's first row at the bottom.
  GL.glBegin(GL_QUADS);
  GL.glTexCoord2f(s, 0.0f);
  GL.glVertex3f(-x, -kHalfHeight, 0.0f);
  GL.glTexCoord2f(s, 0.0f);
  GL.glVertex3f(x, -kHalfHeight, 0.0f);
  GL.glTexCoord2f(s, 1.0f);
  GL.glVertex3f(x, kHalfHeight, 0.0f);
  GL.glTexCoord2f(s, 1.0f);
  GL.glVertex3f(-x, kHalfHeight, 0.0f);
  GL.glEnd();
}

void TVerticalDA::RenderFrom(uint32_t clearMask, float frameDelta, double demoTime) {
  using gr::GL;
  GL.glLoadIdentity();
  GL.glTranslatef(0.0f, 0.0f, kCalledPartDepth);
  FromPart->Render(clearMask, frameDelta, demoTime);
}

void TVerticalDA::RenderTo(uint32_t clearMask, float frameDelta, double demoTime) {
  using gr::GL;
  GL.glLoadIdentity();
  GL.glTranslatef(0.0f, 0.0f, kCalledPartDepth);
  GL.glClear(GL_DEPTH_BUFFER_BIT);
  ToPart->Render(clearMask, frameDelta, demoTime);
}

}  // namespace moxa::parts
