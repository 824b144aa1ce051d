#pragma once
// Texture state nodes. A TgrTexture bundles the texturing state of one
// texture unit; its three parts are nodes of their own, made on first request
// (with the texture node's Tag at that moment) and owned by the node, not
// among its children.
//
// TgrTexture::Action, in this fixed order: select the unit (through
// glActiveTextureARB, when that entry point is loaded and TextureUnit is 0 to
// 3), the environment's Action, the coordinate generation's Action, the texture
// map's Action (each only when made), then the node's children and Restore
// when AutoRestore. Checks "TgrTexture.Action_1" .. "_7"; the result is that
// of "TgrTexture.Action_6".
// TgrTexture::Restore: when "GL_ARB_multitexture" is offered and AutoRestore
// is false (so the owner calls it after drawing), selects the unit again;
// then disables GL_TEXTURE_2D on it. Environment, generation and binding stay.
//
// TgrTexEnvSimple::Action sets GL_TEXTURE_ENV_MODE by EnvMode (teDecal after
// construction; a mode above teAdd sets nothing), check "TgrTexEnvSimple.Action".
// TgrTextureAutoCoord::Action enables or disables generation for each of S, T,
// R, Q, with its mode (and plane for the two linear modes); check
// "TgrTextureAutoCoord.Action". Coordinates outside 0 .. 3 are ignored by its setters.
#include <array>
#include <cstdint>
#include <memory>

#include "gr/texmap.h"
#include "gr/tree.h"

namespace moxa::gr {

enum TTexEnvMode : uint8_t { teReplace = 0, teDecal = 1, teModulate = 2, teBlend = 3, teAdd = 4 };

enum TTexGenMode : uint8_t {
  tgObjectLinear = 0,
  tgEyeLinear = 1,
  tgSphereMap = 2,
  tgReflectionMap = 3,
  tgNormalMap = 4
};

class TgrTexEnvSimple;

class TgrTexEnv : public TgrTree {
 public:
  // This node as a TgrTexEnvSimple; null when it is not one.
  TgrTexEnvSimple* asSimple();
};

class TgrTexEnvSimple : public TgrTexEnv {
 public:
  bool Action() override;
  void SetEnvMode(uint8_t value) { EnvMode = value; }

  uint8_t EnvMode = teDecal;
};

class TgrTextureAutoCoord : public TgrTree {
 public:
  bool Action() override;
  void SetGenEnabled(int coord, bool value);
  void SetGenMode(int coord, uint8_t mode);

  // Index 0 .. 3: S, T, R, Q.
  std::array<bool, 4> GenEnabled{};
  std::array<uint8_t, 4> GenMode{};
  std::array<std::array<float, 4>, 4> GenPlanes{};
};

class TgrTexture : public TgrTree {
 public:
  bool Action() override;
  bool Restore() override;

  TgrTexMap2d* TexMap();
  TgrTextureAutoCoord* AutoCoord();
  TgrTexEnvSimple* TexEnv();
  void SetTextureUnit(uint8_t value) { TextureUnit = value; }

  uint8_t TextureUnit = 0;

 private:
  void SelectUnit() const;

  std::unique_ptr<TgrTexMap2d> texMap_;
  std::unique_ptr<TgrTextureAutoCoord> autoCoord_;
  std::unique_ptr<TgrTexEnvSimple> texEnv_;
};

}  // namespace moxa::gr
