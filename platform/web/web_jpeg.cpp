// JPEG in a browser: the browser decodes the pictures handed over by
// PreparePicture (platform/web/page.h), among them the data package's JPEG
// files; DecodeJpeg finds the picture by its bytes among them. Any other
// JPEG throws Error, as corrupt input does.
#include <cstdlib>

#include "platform/error.h"
#include "platform/jpeg.h"
#include "platform/web/page_calls.h"

namespace moxa::platform {

RgbImage DecodeJpeg(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  unsigned char* rgba = moxa_decode_prepared_picture(data, static_cast<int>(size), &width, &height);
  if (rgba == nullptr) throw Error("the browser has not decoded this JPEG picture (not prepared, or not a picture it can read)");
  RgbImage image;
  if (width > 0 && height > 0 && width <= static_cast<int>(kMaxJpegSide) && height <= static_cast<int>(kMaxJpegSide)) {
    image.Width = width;
    image.Height = height;
    image.Pixels.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
      for (size_t c = 0; c < 3; ++c) image.Pixels[i * 3 + c] = rgba[i * 4 + c];
  }
  std::free(rgba);
  if (image.Width == 0) throw Error("JPEG picture too large");
  return image;
}

std::vector<uint8_t> EncodeJpeg(const RgbImage& /*image*/, int /*quality*/) {
  throw Error("JPEG encoding is not part of the browser build");
}

}  // namespace moxa::platform
