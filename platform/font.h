#pragma once
// A monospaced TrueType font (DejaVu Sans Mono from Debian's fonts-dejavu-core,
// through SDL2_ttf) rendered once per printable ASCII character into RGBA
// glyph images (white, coverage in alpha) of one cell size, for drawing text
// as textured quads. Opening throws Error when SDL2_ttf cannot start or no
// font file of the list is there.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace moxa::platform {

struct GlyphImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgba;  // rows top first
};

class MonoFont {
 public:
  static constexpr char kFirst = ' ';
  static constexpr char kLast = '~';

  // `pixelSize`: the font's point size at 72 dpi, i.e. about its pixel height.
  static std::unique_ptr<MonoFont> Open(int pixelSize);
  // The font files tried, in order.
  static const std::vector<std::string>& FontFiles();

  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  // The image of a printable character; anything else gives '?'.
  const GlyphImage& Glyph(char c) const;

 private:
  MonoFont() = default;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  std::array<GlyphImage, kLast - kFirst + 1> glyphs_{};
};

}  // namespace moxa::platform
