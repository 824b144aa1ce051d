/*
 * Decodes a PNG, from memory or a path, into packed RGB rows with libpng's simplified API.
 * ReadPngFile loads the bytes and passes them to DecodePng, which reads the header, checks the
 * size, then allocates and decodes. Errors found while decoding go through Fail, which releases
 * libpng's state before throwing.
 */
#include "platform/linux/png_reader.h"

#include <png.h>

#include <cstddef>
#include <iterator>

#include "platform/error.h"
#include "platform/whole_file.h"

namespace moxa::platform {
namespace {

// Our own frames are a few hundred kilobytes; anything near this is not one.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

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
  // Caps the pixel buffer at 16384 x 16384 x 3 bytes (768 MiB) and keeps the casts to int below
  // lossless.
  if (image.width == 0 || image.height == 0 || image.width > kMaxPngSide || image.height > kMaxPngSide)
    Fail(image, name, "size " + std::to_string(image.width) + " x " + std::to_string(image.height));
  // Set after the header read, which stores the file's own format here; PNG_IMAGE_SIZE and the
  // decode go by this value, so 2 x 2 pixels take 12 bytes.
  image.format = PNG_FORMAT_RGB;
  RgbImage result;
  result.Width = static_cast<int>(image.width);
  result.Height = static_cast<int>(image.height);
  result.Pixels.resize(PNG_IMAGE_SIZE(image));
  // Stride 0 means rows without padding. With no background given, transparent pixels blend onto
  // the zeros resize left.
  if (!png_image_finish_read(&image, nullptr, result.Pixels.data(), 0, nullptr))
    Fail(image, name, image.message);
  png_image_free(&image);
  return result;
}

RgbImage ReadPngFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  switch (ReadWholeFile(path, kMaxFileBytes, bytes)) {
    case WholeFileStatus::Read: return DecodePng(bytes, path);
    case WholeFileStatus::CannotOpen: throw Error("Cannot open file " + path);
    case WholeFileStatus::TooLarge: throw Error(path + ": not a readable PNG (file size)");
    case WholeFileStatus::CannotRead: break;
  }
  throw Error("Cannot read file " + path);
}

}  // namespace moxa::platform
