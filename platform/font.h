#pragma once
// A monospaced TrueType font (on Linux DejaVu Sans Mono from Debian's
// fonts-dejavu-core through SDL2_ttf; on Windows a system typeface through
// GDI) rendered once per printable ASCII character into RGBA
// glyph images (white, coverage in alpha), for drawing text as textured
// quads. Every image has the font's baseline on the same row, counted from
// its top; glyphs that reach below the font's descent ('_', 'g', 'j') or past
// their advance are as tall or as wide as their ink needs, so a cell of
// ImageWidth x CellHeight holds every glyph whole. Opening throws Error when
// the renderer cannot start or no font of the list is there.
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
  // The fonts tried, in order: files on Linux, typeface names on Windows.
  static const std::vector<std::string>& FontFiles();

  // The advance from one character to the next.
  int CellWidth() const { return cellWidth_; }
  // The tallest glyph image: every row of every glyph.
  int CellHeight() const { return cellHeight_; }
  // The widest glyph image (wider than the advance where a glyph overhangs).
  int ImageWidth() const { return imageWidth_; }
  // The image of a printable character; anything else gives '?'.
  const GlyphImage& Glyph(char c) const;

 private:
  MonoFont() = default;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  int imageWidth_ = 0;
  std::array<GlyphImage, kLast - kFirst + 1> glyphs_{};
};

}  // namespace moxa::platform
