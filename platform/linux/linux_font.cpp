/*
 * Rasterises a fixed range of characters to RGBA images when the font is opened, so that later
 * lookups need neither the font nor SDL2_ttf. Open starts a library session, takes the first font
 * file that loads, renders and measures the glyphs, then closes the font before the session ends.
 */
#include "platform/font.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/error.h"
#include "platform/linux/ttf_library.h"

namespace moxa::platform {
namespace {

// TTF_Init is counted by SDL2_ttf; the font is closed before TTF_Quit.
struct TtfSession {
  // A throw here skips the destructor, so TTF_Quit only follows a TTF_Init that succeeded.
  TtfSession() : ttf(TtfLibrary()) {
    if (ttf == nullptr)
      throw Error("Dev mode's status strip needs SDL2_ttf (Debian package libsdl2-ttf-2.0-0): " + TtfLibraryError());
    if (ttf->TTF_Init() != 0) throw Error(std::string("Cannot start SDL2_ttf: ") + SDL_GetError());
  }
  ~TtfSession() { ttf->TTF_Quit(); }
  const TtfFunctions* ttf;
};

// Returns an image without pixels when rendering or conversion fails; the caller carries on with
// the other glyphs.
GlyphImage RenderGlyph(const TtfFunctions& ttf, TTF_Font* font, char c) {
  GlyphImage image;
  const char text[2] = {c, '\0'};
  SDL_Surface* rendered = ttf.TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
  if (rendered == nullptr) return image;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
  SDL_FreeSurface(rendered);
  if (rgba == nullptr) return image;
  image.Width = rgba->w;
  image.Height = rgba->h;
  image.Rgba.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 4u);
  SDL_LockSurface(rgba);
  // Rows are copied one at a time because a surface's pitch may exceed its width: a 9-pixel row
  // copies 36 bytes even if the pitch is 40.
  for (int y = 0; y < image.Height; ++y)
    std::memcpy(image.Rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(image.Width) * 4u,
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch,
                static_cast<size_t>(image.Width) * 4u);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return image;
}

}  // namespace

const std::vector<std::string>& MonoFont::FontFiles() {
  static const std::vector<std::string> files = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
  };
  return files;
}

std::unique_ptr<MonoFont> MonoFont::Open(int pixelSize) {
  const TtfSession session;
  TTF_Font* font = nullptr;
  for (const std::string& file : FontFiles()) {
    std::error_code ignored;
    // The error-code overload makes an unreadable path count as absent instead of throwing, so the
    // next file is tried.
    if (!std::filesystem::is_regular_file(file, ignored)) continue;
    font = session.ttf->TTF_OpenFont(file.c_str(), pixelSize);
    if (font != nullptr) break;
  }
  if (font == nullptr)
    throw Error("Cannot open the status strip's font " + FontFiles().front() + " (Debian package fonts-dejavu-core)");
  std::unique_ptr<MonoFont> result(new MonoFont());
  for (char c = kFirst; c <= kLast; ++c)
    result->glyphs_[static_cast<size_t>(c - kFirst)] = RenderGlyph(*session.ttf, font, c);
  // The advance comes from one letter, as the font is monospaced, while the loop below finds the
  // largest image, which may be wider than a cell.
  result->cellWidth_ = result->Glyph('M').Width;
  for (const GlyphImage& glyph : result->glyphs_) {
    result->cellHeight_ = std::max(result->cellHeight_, glyph.Height);
    result->imageWidth_ = std::max(result->imageWidth_, glyph.Width);
  }
  session.ttf->TTF_CloseFont(font);
  return result;
}

const GlyphImage& MonoFont::Glyph(char c) const {
  // Replacing characters outside the range keeps the index below within the glyph array.
  if (c < kFirst || c > kLast) c = '?';
  return glyphs_[static_cast<size_t>(c - kFirst)];
}

}  // namespace moxa::platform
