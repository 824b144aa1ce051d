#include "platform/windows/win32.h"

#include "platform/error.h"
#include "platform/font.h"

namespace moxa::platform {

std::unique_ptr<MonoFont> MonoFont::Open(int /*pixelSize*/) { throw Error("No font for dev mode's strip"); }

const std::vector<std::string>& MonoFont::FontFiles() {
  static const std::vector<std::string> files;
  return files;
}

const GlyphImage& MonoFont::Glyph(char c) const {
  const char shown = c < kFirst || c > kLast ? '?' : c;
  return glyphs_[static_cast<size_t>(shown - kFirst)];
}

}  // namespace moxa::platform
