#include "parts/still_image.h"

#include "gr/opengl.h"
#include "gr/texture.h"
#include "platform/debug.h"

namespace moxa::parts {

namespace {

constexpr float kMissingPictureGrey = 0.5f;

}  // namespace

TStillImage::TStillImage() = default;
TStillImage::~TStillImage() = default;

void TStillImage::Setup(const runtime::TDemoContext& context, const void* params) {
  TDemoPart::Setup(context, params);
  const auto& p = *static_cast<const TStillImageParams*>(params);
  fileName_ = p.FileName != nullptr ? p.FileName : "";
  blend_ = p.Blend != 0;

  texture_ = gr::Create<gr::TgrTexture>();
  texture_->SetTextureUnit(0);
  gr::TgrTexMap2d* map = texture_->TexMap();
  map->Format = GL_RGB;
  // Refuses names not ending in ".tga" (any case) as well as unreadable files.
  loaded_ = map->LoadFromFile(fileName_, p.TextureWidth, p.TextureHeight);
  map->SetLinear(true);
  map->SetTiled(true);
  if (loaded_) {
    map->Prepare();
  } else {
    platform::DebugOutput("TStillImage: picture " + fileName_ + " not loaded, drawing a grey quad");
  }
  texture_->TexEnv()->asSimple()->SetEnvMode(gr::teModulate);
  // With nothing enabled it switches generation off, so an earlier part's
  // generation cannot replace the quad's own coordinates.
  texture_->AutoCoord();
  texture_->SetAutoRestore(false);
}

void TStillImage::SetSyncValue(float value) {
  TDemoPart::SetSyncValue(value);
  if (fadeState_ == 0) {
    fadeState_ = 1;
  } else if (fadeState_ == 2) {
    fadeState_ = 3;
  }
  fadeDuration_ = value;
}

void TStillImage::Rewind() {
  TDemoPart::Rewind();
  fadeState_ = 0;
  fadeStart_ = 0.0;
  fadeDuration_ = 100.0;
}

void TStillImage::AdvanceFade(double demoTime) {
  if (fadeState_ == 1 || fadeState_ == 3) {
    ++fadeState_;
    fadeStart_ = demoTime;
  }
  // The fade amount of states 2 and 4 is deliberately not applied: the
  // picture is always drawn at full opacity.
}

void TStillImage::Render(uint32_t clearMask, float frameDelta, double demoTime) {
  TDemoPart::Render(clearMask, frameDelta, demoTime);
  using gr::GL;
  AdvanceFade(demoTime);
  GL.glPushAttrib(GL_ALL_ATTRIB_BITS);
  GL.glDisable(GL_CULL_FACE);
  GL.glDisable(GL_DEPTH_TEST);
  // Depth writes are still as the caller left them, so a 0x4100 mask clears depth too.
  if (clearMask != 0) GL.glClear(clearMask);
  GL.glDepthMask(GL_FALSE);
  GL.glMatrixMode(GL_PROJECTION);
  GL.glPushMatrix();
  GL.glLoadIdentity();
  // Bottom 1, top -1: y = +1 is the bottom edge of the screen.
  GL.glOrtho(-1.0, 1.0, 1.0, -1.0, -1.0, 1.0);
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glLoadIdentity();
  if (loaded_) {
    texture_->Action();
  } else {
    GL.glDisable(GL_TEXTURE_2D);
  }
  if (blend_) {
    GL.glEnable(GL_BLEND);
    GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (loaded_) {
    GL.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  } else {
    GL.glColor4f(kMissingPictureGrey, kMissingPictureGrey, kMissingPictureGrey, 1.0f);
  }
  DrawQuad();
  if (loaded_) texture_->Restore();
  if (blend_) GL.glDisable(GL_BLEND);
  GL.glDepthMask(GL_TRUE);
  GL.glEnable(GL_DEPTH_TEST);
  GL.glEnable(GL_CULL_FACE);
  GL.glPopAttrib();
  GL.glMatrixMode(GL_PROJECTION);
  GL.glPopMatrix();
  GL.glMatrixMode(GL_MODELVIEW);
}

void TStillImage::DrawQuad() const {
  using gr::GL;
  GL.glBegin(GL_TRIANGLE_FAN);
  GL.glTexCoord2f(0.0f, 0.0f);
  GL.glVertex2f(-1.0f, 1.0f);  // lower left
  GL.glTexCoord2f(1.0f, 0.0f);
  GL.glVertex2f(1.0f, 1.0f);  // lower right
  GL.glTexCoord2f(1.0f, 1.0f);
  GL.glVertex2f(1.0f, -1.0f);  // upper right
  GL.glTexCoord2f(0.0f, 1.0f);
  GL.glVertex2f(-1.0f, -1.0f);  // upper left
  GL.glEnd();
}

}  // namespace moxa::parts
