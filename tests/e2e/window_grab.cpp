/*
 * Copies an X window into an RGB image: the size comes from the window's attributes, the whole
 * area is fetched at once, and each pixel is split by the image's own colour masks.
 */
#include "tests/e2e/window_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace moxa::testing {
namespace {

// The channel of `pixel` under `mask`, scaled to 8 bits.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no set bit for the loop below to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const unsigned long top = mask >> shift;
  // Mask 0xF800 gives shift 11 and top 31, so a field of 16 becomes 16 * 255 / 31 = 131 and 31
  // becomes 255.
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / top);
}

}  // namespace

std::optional<platform::RgbImage> GrabWindow(const std::string& display, const std::string& id) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return std::nullopt;
  const ::Window window = std::strtoul(id.c_str(), nullptr, 0);
  XWindowAttributes attributes;
  std::optional<platform::RgbImage> result;
  if (XGetWindowAttributes(x, window, &attributes) != 0) {
    XImage* image = XGetImage(x, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image != nullptr) {
      platform::RgbImage rgb;
      rgb.Width = attributes.width;
      rgb.Height = attributes.height;
      rgb.Pixels.reserve(static_cast<size_t>(rgb.Width) * rgb.Height * 3);
      for (int y = 0; y < rgb.Height; ++y) {
        for (int px = 0; px < rgb.Width; ++px) {
          const unsigned long pixel = XGetPixel(image, px, y);
          rgb.Pixels.push_back(Channel(pixel, image->red_mask));
          rgb.Pixels.push_back(Channel(pixel, image->green_mask));
          rgb.Pixels.push_back(Channel(pixel, image->blue_mask));
        }
      }
      // Frees the pixel data too, so it comes after the last XGetPixel.
      XDestroyImage(image);
      result = std::move(rgb);
    }
  }
  XCloseDisplay(x);
  return result;
}

}  // namespace moxa::testing
