// Draws the loading picture: 640 x 480, black, two centred lines of yellow
// capitals with a soft orange glow ("LOADING A BUNCH OF DATA" over
// "PLEASE WAIT"), and writes it as a baseline JPEG plus a C++ source that
// embeds the same bytes for the program.
//
// Usage: make_loading_picture <out.jpg> <out.cpp>
//
// The letters come from a small stroke font defined below: each capital is a
// set of centre-line polylines in a box of height 1, rendered as round-capped
// strokes with distance-based anti-aliasing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/jpeg.h"

namespace moxa::tools {
namespace {

// Builds one picture in memory and stores its JPEG bytes twice, as a file and as a C++ array.
// DrawPicture measures the first line to fix the letter size, then DrawLine turns glyph polylines
// into segments that DrawSegment merges into one coverage layer. Compose needs that layer
// complete, because it blurs it twice for the glow before mixing in the letter colours. The
// picture is encoded once, so both outputs hold the same bytes.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kPi = 3.14159265358979323846;

struct Point {
  double x, y;
};
using Stroke = std::vector<Point>;

// The width is measured between centre lines in cap heights, so half a stroke can stick out on
// either side; that is why 'I' can have width 0.
struct Glyph {
  double width = 0.0;
  std::vector<Stroke> strokes;
};

// Glyph coordinates: x to the right, y down, cap height 1.
constexpr double kStrokeWidth = 0.165;
constexpr double kLetterGap = 0.28;
constexpr double kSpaceWidth = 0.42;

// Points of an elliptic arc, angles in degrees counter-clockwise from +x
// (with y down, 90 degrees is the top of the ellipse).
Stroke Arc(double cx, double cy, double rx, double ry, double fromDeg, double toDeg) {
  Stroke points;
  // Both ends are included, so 48 steps give 49 points. A falling angle runs clockwise on screen:
  // 90 to -90 goes from the top over the right side to the bottom, as in B, D and P.
  const int steps = 48;
  for (int i = 0; i <= steps; ++i) {
    const double a = (fromDeg + (toDeg - fromDeg) * i / steps) * kPi / 180.0;
    points.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return points;
}

// Chains the parts into one polyline. DrawLine connects neighbouring points, so a straight stroke
// appears where one part's end differs from the next one's start; D gets its top and bottom bars
// this way.
Stroke Join(std::initializer_list<Stroke> parts) {
  Stroke out;
  for (const Stroke& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Holds just the capitals the two lines use. LineWidth and DrawLine look glyphs up with at(),
// which throws std::out_of_range for a missing one, so new wording may need new glyphs here first.
std::map<char, Glyph> MakeFont() {
  std::map<char, Glyph> font;
  font['A'] = {0.72, {{{0, 1}, {0.36, 0}, {0.72, 1}}, {{0.15, 0.64}, {0.57, 0.64}}}};
  font['B'] = {0.62,
               {Join({{{0, 0.5}, {0, 0}}, Arc(0.32, 0.25, 0.26, 0.25, 90, -90), {{0, 0.5}}}),
                Join({{{0, 0.5}}, Arc(0.34, 0.75, 0.28, 0.25, 90, -90), {{0, 1}, {0, 0.5}}})}};
  font['C'] = {0.66, {Arc(0.38, 0.5, 0.38, 0.5, 45, 315)}};
  font['D'] = {0.68, {Join({{{0, 0}}, Arc(0.3, 0.5, 0.38, 0.5, 90, -90), {{0, 1}, {0, 0}}})}};
  font['E'] = {0.54, {{{0.54, 0}, {0, 0}, {0, 1}, {0.54, 1}}, {{0, 0.5}, {0.44, 0.5}}}};
  font['F'] = {0.54, {{{0.54, 0}, {0, 0}, {0, 1}}, {{0, 0.48}, {0.44, 0.48}}}};
  font['G'] = {0.76, {Join({Arc(0.38, 0.5, 0.38, 0.5, 42, 360), {{0.44, 0.5}}})}};
  font['H'] = {0.64, {{{0, 0}, {0, 1}}, {{0.64, 0}, {0.64, 1}}, {{0, 0.5}, {0.64, 0.5}}}};
  font['I'] = {0.0, {{{0, 0}, {0, 1}}}};
  font['L'] = {0.52, {{{0, 0}, {0, 1}, {0.52, 1}}}};
  font['N'] = {0.66, {{{0, 1}, {0, 0}, {0.66, 1}, {0.66, 0}}}};
  font['O'] = {0.78, {Arc(0.39, 0.5, 0.39, 0.5, 0, 360)}};
  font['P'] = {0.6, {Join({{{0, 1}, {0, 0}}, Arc(0.32, 0.27, 0.28, 0.27, 90, -90), {{0, 0.54}}})}};
  font['S'] = {0.62, {Join({Arc(0.31, 0.25, 0.29, 0.25, 25, 270),
                            Arc(0.31, 0.75, 0.31, 0.25, 90, -155)})}};
  font['T'] = {0.64, {{{0, 0}, {0.64, 0}}, {{0.32, 0}, {0.32, 1}}}};
  font['U'] = {0.64, {Join({{{0, 0}}, Arc(0.32, 0.64, 0.32, 0.36, 180, 360), {{0.64, 0}}})}};
  font['W'] = {0.92, {{{0, 0}, {0.23, 1}, {0.46, 0.34}, {0.69, 1}, {0.92, 0}}}};
  return font;
}

// A grey-scale layer the size of the picture.
struct Layer {
  std::vector<float> v = std::vector<float>(static_cast<size_t>(kWidth) * kHeight, 0.0f);
  float& at(int x, int y) { return v[static_cast<size_t>(y) * kWidth + x]; }
  float at(int x, int y) const { return v[static_cast<size_t>(y) * kWidth + x]; }
};

double SegmentDistance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Adds one round-capped segment to the coverage layer (maximum, not sum, so
// joints and crossings do not brighten).
void DrawSegment(Layer& coverage, Point a, Point b, double radius) {
  // The box is the segment grown by the radius and one more pixel, enough for the soft edge, and
  // cut to the picture because at() checks no range.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - radius - 1)));
  const int x1 = std::min(kWidth - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + radius + 1)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - radius - 1)));
  const int y1 = std::min(kHeight - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + radius + 1)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Measured from the pixel's centre. Coverage falls from 1 to 0 over one pixel: with radius
      // 2.2275 it is full up to d = 1.7275 and gone from 2.7275 on.
      const double d = SegmentDistance({x + 0.5, y + 0.5}, a, b);
      const float c = static_cast<float>(std::clamp(radius + 0.5 - d, 0.0, 1.0));
      coverage.at(x, y) = std::max(coverage.at(x, y), c);
    }
}

// In cap heights, with gaps only between characters: "AT" gives 0.72 + 0.28 + 0.64 = 1.64. The
// advances in DrawLine must follow the same sums or the text is no longer centred.
double LineWidth(const std::map<char, Glyph>& font, const std::string& text) {
  double width = 0.0;
  for (size_t i = 0; i < text.size(); ++i) {
    width += text[i] == ' ' ? kSpaceWidth : font.at(text[i]).width;
    if (i + 1 < text.size()) width += kLetterGap;
  }
  return width;
}

// Draws `text` centred horizontally with its cap line at `top`, cap height `size` pixels.
void DrawLine(Layer& coverage, const std::map<char, Glyph>& font, const std::string& text,
              double top, double size) {
  double x = (kWidth - LineWidth(font, text) * size) / 2.0;
  const double radius = kStrokeWidth * size / 2.0;
  for (char c : text) {
    if (c == ' ') {
      x += (kSpaceWidth + kLetterGap) * size;
      continue;
    }
    const Glyph& glyph = font.at(c);
    for (const Stroke& stroke : glyph.strokes)
      for (size_t i = 0; i + 1 < stroke.size(); ++i)
        DrawSegment(coverage, {x + stroke[i].x * size, top + stroke[i].y * size},
                    {x + stroke[i + 1].x * size, top + stroke[i + 1].y * size}, radius);
    x += (glyph.width + kLetterGap) * size;
  }
}

// Cuts the bell curve at three sigma, so sigma 3 gives 19 weights and sigma 11 gives 67. Dividing
// by the sum keeps the brightness of an even area. Sigma must be above 0.
std::vector<float> GaussianKernel(double sigma) {
  const int radius = static_cast<int>(std::ceil(sigma * 3.0));
  std::vector<float> kernel(2 * radius + 1);
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
  for (float& k : kernel) k = static_cast<float>(k / sum);
  return kernel;
}

// Separable blur; outside the picture counts as black.
Layer Blur(const Layer& in, double sigma) {
  const std::vector<float> kernel = GaussianKernel(sigma);
  const int radius = static_cast<int>(kernel.size() / 2);
  Layer across, out;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float s = 0.0f;
      for (int k = -radius; k <= radius; ++k)
        if (x + k >= 0 && x + k < kWidth) s += in.at(x + k, y) * kernel[k + radius];
      across.at(x, y) = s;
    }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float s = 0.0f;
      for (int k = -radius; k <= radius; ++k)
        if (y + k >= 0 && y + k < kHeight) s += across.at(x, y + k) * kernel[k + radius];
      out.at(x, y) = s;
    }
  return out;
}

struct Colour {
  double r, g, b;
};

// The letters run from pale yellow at the cap line to warm yellow at the base.
Colour LetterColour(double t) {
  // Rows just above or below the letters give t from -0.2 to 1.2; they keep the end colours (255,
  // 250, 160) and (255, 216, 10).
  t = std::clamp(t, 0.0, 1.0);
  return {255.0, 250.0 - 34.0 * t, 160.0 - 150.0 * t};
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

struct LineBand {
  double top, size;
};

platform::RgbImage Compose(const Layer& letters, const std::vector<LineBand>& bands) {
  const Layer inner = Blur(letters, 3.0);
  const Layer outer = Blur(letters, 11.0);
  const Colour innerGlow{255.0, 175.0, 20.0};
  const Colour outerGlow{255.0, 90.0, 0.0};
  platform::RgbImage image;
  image.Width = kWidth;
  image.Height = kHeight;
  image.Pixels.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    // Rows outside the bands contain no letter pixels, so this value never shows: the bands'
    // margin of 0.2 cap heights (5.4 pixels at size 27) is wider than the stroke's reach of about
    // 2.7.
    double t = 0.5;
    for (const LineBand& band : bands)
      if (y >= band.top - band.size * 0.2 && y <= band.top + band.size * 1.2) t = (y - band.top) / band.size;
    const Colour letter = LetterColour(t);
    for (int x = 0; x < kWidth; ++x) {
      const double gi = std::min(1.0, inner.at(x, y) * 1.5) * 0.85;
      const double go = std::min(1.0, outer.at(x, y) * 2.2) * 0.55;
      const double c = letters.at(x, y);
      const double base[3] = {innerGlow.r * gi + outerGlow.r * go, innerGlow.g * gi + outerGlow.g * go,
                              innerGlow.b * gi + outerGlow.b * go};
      const double fg[3] = {letter.r, letter.g, letter.b};
      uint8_t* px = &image.Pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
      // Coverage 1 hides the glow, 0 leaves it alone. Red can reach 216.75 + 140.25 = 357 where
      // both glows are full, which ToByte cuts to 255 before the conversion.
      for (int i = 0; i < 3; ++i) px[i] = ToByte(base[i] * (1.0 - c) + fg[i] * c);
    }
  }
  return image;
}

platform::RgbImage DrawPicture() {
  const std::map<char, Glyph> font = MakeFont();
  const std::string first = "LOADING A BUNCH OF DATA";
  const std::string second = "PLEASE WAIT";
  // The first line is the longer, so it sets the size for both: it is 19.98 cap heights wide, and
  // 556 / 19.98 = 27.8 is rounded down to 27 pixels.
  const double size = std::floor(556.0 / LineWidth(font, first));
  const double gap = size * 1.1;
  // Two lines and the gap form a block of 54 + 29.7 = 83.7 pixels; centring puts the cap lines at
  // 198.15 and 254.85.
  const double top = (kHeight - (2.0 * size + gap)) / 2.0;
  Layer letters;
  DrawLine(letters, font, first, top, size);
  DrawLine(letters, font, second, top + size + gap, size);
  return Compose(letters, {{top, size}, {top + size + gap, size}});
}

// Binary mode keeps Windows from turning 0x0A bytes into CR LF, which would corrupt the JPEG.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw platform::Error("Cannot write " + path);
}

void WriteSource(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path);
  // The extern declarations come first because a const at namespace scope is otherwise local to
  // its source file, and other code could not link to it.
  out << "// Generated by tools/make_loading_picture: the loading picture's JPEG bytes.\n"
         "#include <cstddef>\n#include <cstdint>\n\nnamespace moxa::app {\n\n"
         "extern const uint8_t kLoadingPictureJpeg[];\nextern const size_t kLoadingPictureJpegSize;\n\n"
         "const uint8_t kLoadingPictureJpeg[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n   ";
    // Without the cast, a uint8_t would be streamed as a character instead of a number.
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\nconst size_t kLoadingPictureJpegSize = sizeof(kLoadingPictureJpeg);\n\n"
         "}  // namespace moxa::app\n";
  if (!out) throw platform::Error("Cannot write " + path);
}

}  // namespace
}  // namespace moxa::tools

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_loading_picture <out.jpg> <out.cpp>\n");
    return 2;
  }
  try {
    const std::vector<uint8_t> jpeg = moxa::platform::EncodeJpeg(moxa::tools::DrawPicture(), 92);
    moxa::tools::WriteBytes(argv[1], jpeg);
    moxa::tools::WriteSource(argv[2], jpeg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_loading_picture: %s\n", e.what());
    return 1;
  }
  return 0;
}
