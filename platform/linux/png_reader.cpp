#include "platform/linux/png_reader.h"

#include <png.h>

#include <fstream>
#include <iterator>

#include "platform/error.h"

namespace moxa::platform {
namespace {

// Our own frames are a few hundred kilobytes; anything near this is not one.
constexpr std::streamoff kMaxFileBytes = 256LL * 1024 * 1024;

[[noreturn]] void Fail(png_image& image, const std::string& name, const std::string& reason) {
  png_image_free(&image);
  throw Error(name + ": not a readable PNG (" + reason + ")");
}

}  // namespace

RgbImage DecodePng(const std::vector<uint8_t>& bytes, const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    Fail(image, name, bytes.empty() ? "empty" : image.message);
  if (image.width == 0 || image.height == 0 || image.width > kMaxPngSide || image.height > kMaxPngSide)
    Fail(image, name, "size " + std::to_string(image.width) + " x " + std::to_string(image.height));
  image.format = PNG_FORMAT_RGB;
  RgbImage result;
  result.Width = static_cast<int>(image.width);
  result.Height = static_cast<int>(image.height);
  result.Pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.Pixels.data(), 0, nullptr))
    Fail(image, name, image.message);
  png_image_free(&image);
  return result;
}

RgbImage ReadPngFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) throw Error("Cannot open file " + path);
  const std::streamoff size = file.tellg();
  if (size < 0 || size > kMaxFileBytes) throw Error(path + ": not a readable PNG (file size)");
  file.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!file) throw Error("Cannot read file " + path);
  return DecodePng(bytes, path);
}

}  // namespace moxa::platform
