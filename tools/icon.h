#pragma once
// The program's icon: a square from the show's flower scene, the meadow
// picture with the flower overlay laid over it by the overlay's alpha, as the
// show draws the two (FUZZY with BLOM_FG), made without OpenGL so building
// it needs no display. Scaled to the sizes desktops look for.
#include <cstdint>
#include <vector>

#include "tools/tga_writer.h"

namespace moxa::tools {

// The hicolor theme's usual application icon sizes.
const std::vector<int>& IconSizes();

// `overlay` (RGBA) over `background` (RGB, same size) by the overlay's alpha.
// Throws std::invalid_argument for other channel counts or sizes.
Image LayOver(const Image& background, const Image& overlay);

// The square `size` x `size` at (x, y) of `image`, scaled to `target` x
// `target` by area averaging (each output pixel the mean of the source area
// it covers, fractional pixels weighted by their share). Throws
// std::invalid_argument when the square does not lie inside the picture.
Image ScaledSquare(const Image& image, int x, int y, int size, int target);

// The icon at `target` x `target` pixels (RGB).
Image MakeIcon(int target);

// A Windows icon file (.ico) holding each of `pngs`, a square PNG image
// whose side (1 to 256 pixels) comes with it, stored as PNG (Windows reads
// PNG images in icons since Vista). Throws std::invalid_argument for a side
// out of range or more than 65535 images.
struct IconImage {
  int Size = 0;
  std::vector<uint8_t> Png;
};
std::vector<uint8_t> IcoFile(const std::vector<IconImage>& images);

}  // namespace moxa::tools
