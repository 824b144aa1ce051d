// The strip's font on Windows, where SDL2_ttf is not at hand: GDI renders
// each character of a monospaced typeface, grey-antialiased, white on black
// into a 32-bit DIB section, whose green channel becomes the glyph's
// coverage (wide calls throughout: face names and text are UTF-8 inside the
// program). Every glyph image is the font's full height (ascent + descent),
// so the baseline is on the same row in all of them.
#include "platform/windows/win32.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/error.h"
#include "platform/font.h"

namespace moxa::platform {
namespace {

constexpr int kGlyphCount = MonoFont::kLast - MonoFont::kFirst + 1;

struct DcDelete {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDelete>;

struct GdiObjectDelete {
  void operator()(void* object) const { DeleteObject(static_cast<HGDIOBJ>(object)); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDelete>;
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDelete>;

// An object selected into a DC for a scope: GDI deletes no object that is
// selected, so the one before is put back first.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), before_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, before_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ before_;
};

FontHandle CreateMonoFont(const std::string& face, int pixelSize) {
  // A negative height asks for the em height in pixels, as SDL2_ttf's point
  // size at 72 dpi does on Linux.
  return FontHandle(CreateFontW(-pixelSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN,
                                windows::WideFromUtf8(face).c_str()));
}

std::string SelectedFace(HDC dc) {
  wchar_t name[LF_FACESIZE] = {};
  const int length = GetTextFaceW(dc, LF_FACESIZE, name);
  return length > 0 ? windows::Utf8FromWide(name) : std::string();
}

bool SameFace(const std::string& a, const std::string& b) {
  const std::wstring wideA = windows::WideFromUtf8(a), wideB = windows::WideFromUtf8(b);
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                        static_cast<int>(wideB.size())) == CSTR_EQUAL;
}

// Whether the DC's font is monospaced: TMPF_FIXED_PITCH set means a
// variable pitch (the name is historical).
bool Monospaced(HDC dc) {
  TEXTMETRICW metrics{};
  return GetTextMetricsW(dc, &metrics) && (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
}

// The first face of the list the system has; else what the font mapper
// gives for a fixed-pitch modern face, when it is monospaced.
FontHandle OpenFace(HDC dc, int pixelSize) {
  FontHandle chosen;
  for (const std::string& face : MonoFont::FontFiles()) {
    chosen = CreateMonoFont(face, pixelSize);
    if (chosen == nullptr) continue;
    const Selection selected(dc, chosen.get());
    if (SameFace(SelectedFace(dc), face)) return chosen;
  }
  if (chosen != nullptr) {
    const Selection selected(dc, chosen.get());
    if (Monospaced(dc)) return chosen;
  }
  throw Error("Cannot open the status strip's font: the system has no monospaced font (" +
                MonoFont::FontFiles().front() + " or another)");
  return chosen;
}

// Where each character's ink ends to the right of its pen position, and its
// advance; a font without ABC widths (a raster font) inks its advance.
struct GlyphSpan {
  int Advance = 0;
  int InkRight = 0;
};

std::array<GlyphSpan, kGlyphCount> GlyphSpans(HDC dc) {
  std::array<ABC, kGlyphCount> abc{};
  std::array<GlyphSpan, kGlyphCount> spans{};
  if (GetCharABCWidthsW(dc, MonoFont::kFirst, MonoFont::kLast, abc.data())) {
    for (int i = 0; i < kGlyphCount; ++i) {
      const ABC& a = abc[static_cast<size_t>(i)];
      spans[static_cast<size_t>(i)] = {a.abcA + static_cast<int>(a.abcB) + a.abcC, a.abcA + static_cast<int>(a.abcB)};
    }
    return spans;
  }
  std::array<INT, kGlyphCount> widths{};
  if (!GetCharWidth32W(dc, MonoFont::kFirst, MonoFont::kLast, widths.data()))
    throw Error("Cannot open the status strip's font: no character widths (" + windows::LastErrorText() + ")");
  for (int i = 0; i < kGlyphCount; ++i)
    spans[static_cast<size_t>(i)] = {widths[static_cast<size_t>(i)], widths[static_cast<size_t>(i)]};
  return spans;
}

// A top-down 32-bit canvas selected into the DC: white text, no background.
class Canvas {
 public:
  Canvas(HDC dc, int width, int height) : dc_(dc), width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bitmap_ == nullptr || bits == nullptr)
      throw Error("Cannot open the status strip's font: no bitmap to draw into (" + windows::LastErrorText() + ")");
    bits_ = static_cast<const uint8_t*>(bits);
    selection_.emplace(dc, bitmap_.get());
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  }

  // The character drawn with its pen at the left edge, cut to `width`
  // columns, as white RGBA with the coverage in alpha.
  GlyphImage Draw(char c, int width) {
    PatBlt(dc_, 0, 0, width_, height_, BLACKNESS);
    const wchar_t character = static_cast<unsigned char>(c);
    TextOutW(dc_, 0, 0, &character, 1);
    GdiFlush();  // the bits are read directly
    GlyphImage image;
    image.Width = width;
    image.Height = height_;
    image.Rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height_) * 4u);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* pixel = bits_ + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4u;
        uint8_t* out = &image.Rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u];
        out[0] = out[1] = out[2] = 255;
        out[3] = pixel[1];  // bytes B, G, R, unused: grey text, any channel is the coverage
      }
    return image;
  }

 private:
  HDC dc_;
  int width_;
  int height_;
  BitmapHandle bitmap_;
  std::optional<Selection> selection_;  // before bitmap_ in destruction
  const uint8_t* bits_ = nullptr;
};

}  // namespace

const std::vector<std::string>& MonoFont::FontFiles() {
  // Typeface names: Consolas since Vista, Lucida Console and Courier New
  // before; DejaVu Sans Mono where Wine takes its fonts from the host.
  static const std::vector<std::string> faces = {"Consolas", "Lucida Console", "Courier New", "DejaVu Sans Mono"};
  return faces;
}

std::unique_ptr<MonoFont> MonoFont::Open(int pixelSize) {
  const MemoryDc dc(CreateCompatibleDC(nullptr));
  if (dc == nullptr)
    throw Error("Cannot open the status strip's font: no device context (" + windows::LastErrorText() + ")");
  const FontHandle font = OpenFace(dc.get(), pixelSize);
  const Selection selected(dc.get(), font.get());
  TEXTMETRICW metrics{};
  if (!GetTextMetricsW(dc.get(), &metrics) || metrics.tmHeight <= 0)
    throw Error("Cannot open the status strip's font: no metrics (" + windows::LastErrorText() + ")");
  const std::array<GlyphSpan, kGlyphCount> spans = GlyphSpans(dc.get());
  std::unique_ptr<MonoFont> result(new MonoFont());
  result->cellWidth_ = spans[static_cast<size_t>('M' - kFirst)].Advance;
  result->cellHeight_ = metrics.tmHeight;
  for (const GlyphSpan& span : spans)
    result->imageWidth_ = std::max({result->imageWidth_, span.Advance, span.InkRight});
  if (result->cellWidth_ <= 0 || result->imageWidth_ <= 0)
    throw Error("Cannot open the status strip's font: its characters have no width");
  Canvas canvas(dc.get(), result->imageWidth_, result->cellHeight_);
  for (int i = 0; i < kGlyphCount; ++i) {
    const GlyphSpan& span = spans[static_cast<size_t>(i)];
    result->glyphs_[static_cast<size_t>(i)] =
        canvas.Draw(static_cast<char>(kFirst + i), std::max({1, span.Advance, span.InkRight}));
  }
  return result;
}

const GlyphImage& MonoFont::Glyph(char c) const {
  const char shown = c < kFirst || c > kLast ? '?' : c;
  return glyphs_[static_cast<size_t>(shown - kFirst)];
}

}  // namespace moxa::platform
