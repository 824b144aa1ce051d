#include "tools/icon.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/pictures.h"

namespace moxa::tools {
namespace {

// Where the icon's square lies in the 640 x 480 scene: its full height,
// centred, so both flower sprays of the overlay reach into it.
constexpr int kSquare = kScreenHeight;
constexpr int kSquareX = (kScreenWidth - kSquare) / 2;

// Weights of the source pixels covering output pixel `i` when `size` source
// pixels from `first` become `target`: {source index, share}.
std::vector<std::pair<int, double>> Coverage(int first, int size, int target, int i) {
  const double scale = static_cast<double>(size) / target;
  const double from = i * scale, to = (i + 1) * scale;
  std::vector<std::pair<int, double>> weights;
  for (int s = static_cast<int>(std::floor(from)); s < to; ++s) {
    const double share = std::min(to, s + 1.0) - std::max(from, static_cast<double>(s));
    if (share > 0.0) weights.push_back({first + s, share / scale});
  }
  return weights;
}

}  // namespace

const std::vector<int>& IconSizes() {
  static const std::vector<int> sizes = {16, 32, 48, 64, 128, 256};
  return sizes;
}

Image LayOver(const Image& background, const Image& overlay) {
  if (background.channels != 3 || overlay.channels != 4 || background.width != overlay.width ||
      background.height != overlay.height)
    throw std::invalid_argument("LayOver needs an RGB picture and an RGBA overlay of its size");
  Image result = background;
  for (int y = 0; y < result.height; ++y)
    for (int x = 0; x < result.width; ++x) {
      const uint8_t* over = overlay.At(x, y);
      uint8_t* pixel = result.At(x, y);
      for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<uint8_t>((over[c] * over[3] + pixel[c] * (255 - over[3]) + 127) / 255);
    }
  return result;
}

Image ScaledSquare(const Image& image, int x, int y, int size, int target) {
  if (size < 1 || target < 1 || x < 0 || y < 0 || x + size > image.width || y + size > image.height)
    throw std::invalid_argument("ScaledSquare: the square does not lie inside the picture");
  Image result(target, target, image.channels);
  for (int oy = 0; oy < target; ++oy) {
    const auto rows = Coverage(y, size, target, oy);
    for (int ox = 0; ox < target; ++ox) {
      const auto columns = Coverage(x, size, target, ox);
      for (int c = 0; c < image.channels; ++c) {
        double sum = 0.0;
        for (const auto& [row, rowShare] : rows)
          for (const auto& [column, columnShare] : columns) sum += image.At(column, row)[c] * rowShare * columnShare;
        result.At(ox, oy)[c] = static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return result;
}

Image MakeIcon(int target) {
  static const Image scene = LayOver(MakeFlowerBackground(), MakeFlowerForeground());
  return ScaledSquare(scene, kSquareX, 0, kSquare, target);
}

// The file: a header (reserved 0, type 1 = icon, count), one 16-byte entry
// per image (width and height with 0 meaning 256, colour count, reserved,
// planes, bits per pixel, byte size, offset), then the images; little-endian.
std::vector<uint8_t> IcoFile(const std::vector<IconImage>& images) {
  if (images.size() > 0xFFFF) throw std::invalid_argument("an icon holds at most 65535 images");
  std::vector<uint8_t> file;
  const auto put16 = [&file](size_t value) {
    for (int shift = 0; shift < 16; shift += 8) file.push_back(static_cast<uint8_t>(value >> shift));
  };
  const auto put32 = [&file](size_t value) {
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(value >> shift));
  };
  put16(0);
  put16(1);
  put16(images.size());
  size_t offset = 6 + 16 * images.size();
  for (const IconImage& image : images) {
    if (image.Size < 1 || image.Size > 256) throw std::invalid_argument("an icon's side is 1 to 256 pixels");
    const auto side = static_cast<uint8_t>(image.Size == 256 ? 0 : image.Size);
    file.insert(file.end(), {side, side, 0, 0});
    put16(1);
    put16(32);
    put32(image.Png.size());
    put32(offset);
    offset += image.Png.size();
  }
  for (const IconImage& image : images) file.insert(file.end(), image.Png.begin(), image.Png.end());
  return file;
}

}  // namespace moxa::tools
