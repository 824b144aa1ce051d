#pragma once
// Texture maps: scene nodes that own one picture (scaled to texture size when
// loaded) and one OpenGL texture object.
//
// TgrTexmap loads: LoadFromFile takes only names whose extension is ".TGA" in
// any letter case and swallows every failure (result false, nothing shown);
// LoadFromStream reads a TGA picture at the stream's position, scales it to
// Width x Height (0 or less: the picture's side rounded up to a power of two)
// into Image, sets Format (GL_ALPHA, GL_RGB, GL_RGBA for 8, 24, 32 bits) and
// calls ImageLoaded in every case. A failed load leaves Image and Format alone.
// At most the picture and its texture-sized copy exist at once: the file's
// pixels are converted in place and the previous texture picture is released
// before scaling.
// SetLinear / SetTiled take effect at the next upload.
//
// TgrTexMap2d draws (a current context is needed):
//   Prepare: makes a texture object, uploads Image with mipmaps into it and
//     keeps its name; a second Prepare replaces (and deletes) the earlier one.
//     The mipmaps are those gluBuild2DMipmaps makes: built by it, or, when
//     Mipmaps holds the levels made ahead (MipmapLevels, by the picture
//     prefetch on another core) and the texture fits, uploaded level by
//     level. Mipmaps is emptied by every upload and every load.
//   DrawTexture: when no texture name is kept yet, sets wrap (GL_REPEAT when
//     Tiled, else GL_CLAMP) and filters (Linear: GL_LINEAR, minification
//     GL_LINEAR_MIPMAP_LINEAR when Mipmapped; else GL_NEAREST) on the bound
//     texture and uploads Image; otherwise only checks for errors.
//   Action: enables GL_TEXTURE_2D, binds the texture, DrawTexture, children.
// Labelled error checks: "TgrTexmap.Action_1", "TgrTexmap.Action_2",
// "TgrTexmap.DrawTexture_1" .. "_4", "hej", "TgrTexmap.Prepare"; the boolean
// results are true when the last check found no error.
//
// A map without a picture (or whose Format does not match its picture's
// depth) uploads nothing and never touches picture memory. Destroying a map
// deletes its texture object, so destroy it while its context is current.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "gr/tga_loader.h"
#include "gr/tree.h"

namespace moxa::gr {

class TgrTexmap : public TgrTree {
 public:
  ~TgrTexmap() override;

  bool LoadFromFile(const std::string& fileName, int width = 0, int height = 0);
  // sourceName only names the picture in debug lines.
  bool LoadFromStream(std::istream& stream, int width, int height, const std::string& sourceName = {});
  void SetLinear(bool value) { Linear = value; }
  void SetTiled(bool value) { Tiled = value; }

  // Called at the end of every LoadFromStream; does nothing here.
  virtual void ImageLoaded();
  virtual bool DrawTexture() = 0;
  virtual bool Prepare() = 0;

  uint32_t TexName = 0;  // 0: no texture object made yet
  bool Linear = false;
  bool Tiled = false;
  bool Mipmapped = false;
  std::unique_ptr<TImageBuffer> Image;  // Width x Height are the texture's size
  std::vector<TImageBuffer> Mipmaps;    // levels 1, 2, ... of Image made ahead, or none
  uint32_t Format = 0;  // GL_ALPHA, GL_RGB or GL_RGBA; also the internal format
};

class TgrTexMap2d : public TgrTexmap {
 public:
  bool Action() override;
  bool DrawTexture() override;
  bool Prepare() override;

 private:
  void SetParameters();
  void Upload();
  bool LevelsMadeAheadFit() const;
};

// True when the file name's extension (from the last full stop of its final
// component on), upper-cased, is ".TGA".
bool HasTgaExtension(const std::string& fileName);

// The mipmap levels below a picture whose sides are powers of two (see
// HalveImage), down to 1 x 1; none for any other picture, or one of an
// unknown depth or without all its bytes.
std::vector<TImageBuffer> MipmapLevels(const TImageBuffer& image);

// Every level gluBuild2DMipmaps makes of a tightly packed picture of any size
// with `components` (1 to 4) bytes per pixel, level 0 first: level 0 is the
// picture scaled (ScaleImage) to MipmapBaseSide of each side, the rest are
// MipmapLevels' halvings down to 1 x 1. Where the driver cannot take level 0
// at that size, GLU shrinks it further; this does not. None for bad arguments.
std::vector<TImageBuffer> GluMipmaps(int components, int width, int height, const uint8_t* pixels);

}  // namespace moxa::gr
