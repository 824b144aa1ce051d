#include "platform/png_writer.h"

#include <png.h>

#include <cstdio>
#include <fstream>

#include "platform/error.h"

namespace moxa::platform {
namespace {

constexpr int kMaxSide = 65535;

struct ErrorText {
  char Text[256] = "unknown error";
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

void StoreError(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->Text, sizeof error->Text, "%s", message);
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Only trivially destructible objects live in this frame, so a longjmp out of
// libpng skips no destructor. SUB suits rendered pictures (smooth rows) and is
// nearly as fast as no filter.
bool EncodeRows(png_structp png, png_infop info, png_bytep* rows, int width, int height,
                int level) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

void CheckFrame(const std::vector<uint8_t>& rgb, int width, int height, int level) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    throw Error("PNG size out of range: " + std::to_string(width) + " x " + std::to_string(height));
  if (rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    throw Error("PNG frame buffer has " + std::to_string(rgb.size()) + " bytes, expected " +
                std::to_string(static_cast<size_t>(width) * height * 3));
  if (level < 0 || level > 9) throw Error("PNG compression level out of range: " + std::to_string(level));
}

}  // namespace

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb, int width, int height, int level) {
  CheckFrame(rgb, width, height, level);
  ErrorText error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, StoreError, IgnoreWarning);
  if (!png) throw Error("Cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw Error("Cannot start the PNG encoder");
  }
  std::vector<uint8_t> out;
  out.reserve(rgb.size() / 2);
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * width * 3);
  const bool ok = EncodeRows(png, info, rows.data(), width, height, level);
  png_destroy_write_struct(&png, &info);
  if (!ok) throw Error(std::string("PNG encoding failed: ") + error.Text);
  return out;
}

void WritePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                  int level) {
  const std::vector<uint8_t> bytes = EncodePng(rgb, width, height, level);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (file) file.close();
  if (!file) throw Error("Cannot write file " + path);
}

}  // namespace moxa::platform
