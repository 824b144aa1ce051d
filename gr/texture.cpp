/*
 * Applies texture state to OpenGL as the node tree is walked. Each part of a TgrTexture stays
 * empty until its accessor is called, so merely asking for a part makes later Action calls apply
 * it. The children run after the parts and so draw under the state just set, before the inherited
 * Action reaches Restore.
 */
#include "gr/texture.h"

#include "gr/opengl.h"

namespace moxa::gr {
namespace {

// Both tables are indexed by the raw enum value, so their order must follow TTexEnvMode and
// TTexGenMode: teModulate is 2 and picks GL_MODULATE.
constexpr GLenum kEnvModes[] = {GL_REPLACE, GL_DECAL, GL_MODULATE, GL_BLEND, GL_ADD};
constexpr GLenum kGenModes[] = {GL_OBJECT_LINEAR, GL_EYE_LINEAR, GL_SPHERE_MAP, GL_REFLECTION_MAP_ARB,
                                GL_NORMAL_MAP_ARB};

// A filled slot is returned as it is, so changing the node's Tag afterwards does not reach a part
// already made.
template <class T>
T* MakeOnce(std::unique_ptr<T>& slot, int32_t tag) {
  if (!slot) {
    slot = Create<T>();
    slot->SetTag(tag);
  }
  return slot.get();
}

}  // namespace

TgrTexEnvSimple* TgrTexEnv::asSimple() { return dynamic_cast<TgrTexEnvSimple*>(this); }

bool TgrTexEnvSimple::Action() {
  CheckGLError("TgrTexEnvSimple.Action");
  if (EnvMode <= teAdd) GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(kEnvModes[EnvMode]));
  const bool result = CheckGLError("TgrTexEnvSimple.Action") == 0;
  TgrTexEnv::Action();
  CheckGLError("TgrTexEnvSimple.Action");
  return result;
}

void TgrTextureAutoCoord::SetGenEnabled(int coord, bool value) {
  if (coord >= 0 && coord < 4) GenEnabled[static_cast<size_t>(coord)] = value;
}

void TgrTextureAutoCoord::SetGenMode(int coord, uint8_t mode) {
  if (coord >= 0 && coord < 4) GenMode[static_cast<size_t>(coord)] = mode;
}

bool TgrTextureAutoCoord::Action() {
  for (size_t i = 0; i < 4; ++i) {
    // Relies on GL numbering these constants consecutively: i = 2 gives GL_TEXTURE_GEN_R and GL_R.
    const GLenum enable = static_cast<GLenum>(GL_TEXTURE_GEN_S + i);
    const GLenum coord = static_cast<GLenum>(GL_S + i);
    if (!GenEnabled[i]) {
      GL.glDisable(enable);
      continue;
    }
    GL.glEnable(enable);
    // A larger mode would index past kGenModes; generation stays enabled with whatever mode GL
    // already holds.
    if (GenMode[i] > tgNormalMap) continue;
    GL.glTexGeni(coord, GL_TEXTURE_GEN_MODE, static_cast<GLint>(kGenModes[GenMode[i]]));
    if (GenMode[i] == tgObjectLinear) GL.glTexGenfv(coord, GL_OBJECT_PLANE, GenPlanes[i].data());
    if (GenMode[i] == tgEyeLinear) GL.glTexGenfv(coord, GL_EYE_PLANE, GenPlanes[i].data());
  }
  const bool result = CheckGLError("TgrTextureAutoCoord.Action") == 0;
  TgrTree::Action();
  return result;
}

TgrTexMap2d* TgrTexture::TexMap() { return MakeOnce(texMap_, Tag); }

TgrTextureAutoCoord* TgrTexture::AutoCoord() { return MakeOnce(autoCoord_, Tag); }

TgrTexEnvSimple* TgrTexture::TexEnv() { return MakeOnce(texEnv_, Tag); }

void TgrTexture::SelectUnit() const {
  // Otherwise the unit already active stays selected and receives the parts' state.
  if (GL.glActiveTextureARB != nullptr && TextureUnit <= 3)
    GL.glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + TextureUnit));
}

bool TgrTexture::Action() {
  CheckGLError("TgrTexture.Action_1");
  SelectUnit();
  CheckGLError("TgrTexture.Action_2");
  if (texEnv_) texEnv_->Action();
  CheckGLError("TgrTexture.Action_3");
  if (autoCoord_) autoCoord_->Action();
  CheckGLError("TgrTexture.Action_4");
  if (texMap_) texMap_->Action();
  CheckGLError("TgrTexture.Action_5");
  const bool result = CheckGLError("TgrTexture.Action_6") == 0;
  TgrTree::Action();
  CheckGLError("TgrTexture.Action_7");
  return result;
}

bool TgrTexture::Restore() {
  if (HasGLExtension("GL_ARB_multitexture") && !AutoRestore) SelectUnit();
  GL.glDisable(GL_TEXTURE_2D);
  return true;
}

}  // namespace moxa::gr
