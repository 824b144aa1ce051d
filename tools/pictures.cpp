/*
 * Paints pictures from formulas alone: three opaque backgrounds, a foreground with an alpha
 * channel, a reflection map and a wipe mask. The backgrounds and the foreground are built on a
 * canvas of float colours. A picture function fills it or leaves it empty, then draws shapes from
 * back to front, since each is blended over what is already there, and the canvas is turned into
 * bytes at the end. The map and the mask write their image directly, pixel by pixel. Variation
 * comes from hash and noise calls with fixed seeds, so changing a seed or a loop index rearranges
 * a picture.
 */
#include "tools/pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/procedural.h"

namespace moxa::tools {

namespace {

constexpr float kPi = 3.14159265f;

// A picture being painted: premultiplied colour and coverage per pixel.
class Canvas {
 public:
  Canvas(int width, int height, float alpha)
      : width_(width), height_(height),
        color_(static_cast<size_t>(width) * height), alpha_(color_.size(), alpha) {}

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Replaces the colour but leaves the coverage alone, so it suits a canvas that starts at alpha
  // 1; at alpha 0 the colour would be multiplied away.
  void Set(int x, int y, Color c) { color_[Index(x, y)] = c * alpha_[Index(x, y)]; }
  Color Get(int x, int y) const {
    const size_t i = Index(x, y);
    return alpha_[i] > 0.0f ? color_[i] * (1.0f / alpha_[i]) : Color{};
  }

  // Paints `c` with coverage `cov` over what is there.
  void Over(int x, int y, Color c, float cov) {
    // Blends premultiplied values, so an empty canvas adds no dark fringe: white at coverage 0.5
    // over nothing stores colour 0.5 and alpha 0.5, and Get divides them back to white.
    if (cov <= 0.0f) return;
    const size_t i = Index(x, y);
    cov = std::min(cov, 1.0f);
    color_[i] = c * cov + color_[i] * (1.0f - cov);
    alpha_[i] = cov + alpha_[i] * (1.0f - cov);
  }

  // Writes straight colour, not premultiplied, with the coverage as a separate fourth byte. At
  // least three channels are needed, because three bytes are written per pixel in either case.
  Image ToImage(int channels) const {
    Image image(width_, height_, channels);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const Color c = Get(x, y);
        uint8_t* p = image.At(x, y);
        p[0] = ToByte(c.r);
        p[1] = ToByte(c.g);
        p[2] = ToByte(c.b);
        if (channels == 4) p[3] = ToByte(alpha_[Index(x, y)]);
      }
    }
    return image;
  }

 private:
  // Does no range check; the Draw functions keep their loops inside the canvas with Clip.
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

  int width_;
  int height_;
  // Must stay declared ahead of alpha_: members are initialised in declaration order, and alpha_
  // takes its length from color_.size().
  std::vector<Color> color_;
  std::vector<float> alpha_;
};

struct Box {
  int x0, y0, x1, y1;  // inclusive
};

// Pixel range around a centre, cut to the canvas. A shape far outside gives an empty range, so the
// loops do not run: cx = -20 with reach 5 yields x0 = 0 and x1 = -15.
Box Clip(const Canvas& canvas, float cx, float cy, float reach) {
  return {std::max(0, static_cast<int>(std::floor(cx - reach))),
          std::max(0, static_cast<int>(std::floor(cy - reach))),
          std::min(canvas.Width() - 1, static_cast<int>(std::ceil(cx + reach))),
          std::min(canvas.Height() - 1, static_cast<int>(std::ceil(cy + reach)))};
}

struct Flower {
  float x, y;          // centre in pixels
  float radius;        // petal tips
  // Must be at least 1, because PetalEdge takes a remainder by it.
  int petals;
  float turn;          // rotation in radians
  Color inner, tip, heart;
  float soft;          // edge softness in pixels (large: out of focus)
  float opacity;
  uint32_t seed;
};

// Distance of the petal outline from the centre, relative to the radius, in
// direction `angle`; also the position across the petal (0 midline, 0.5 gap).
float PetalEdge(const Flower& f, float angle, float* across) {
  // Counts the angle in petals. With 5 petals and no turn, 90 degrees gives 1.25: petal 1, a
  // quarter of a petal away from its midline.
  const float unit = (angle - f.turn) * f.petals / (2.0f * kPi);
  const float nearest = std::floor(unit + 0.5f);
  *across = unit - nearest;
  // The angle comes from atan2 and may be negative, and so may the remainder. Adding the petal
  // count brings it back: with 5 petals, -2 becomes 3, the number the same petal has when reached
  // from the other side of the atan2 seam. Without it, one petal would get two sizes.
  const int index = static_cast<int>(nearest) % f.petals;
  const float size = 0.85f + 0.15f * Hash01(index < 0 ? index + f.petals : index, 3, f.seed);
  const float lobe = std::pow(std::cos(*across * kPi), 0.7f);
  // The outline falls from the full petal size at the midline towards 0.32 of it near the gap. The
  // smallest value, 0.85 * 0.32 = 0.272, is still above the 0.2 that DrawFlower uses for the
  // heart, so the heart does not stick out between petals.
  return size * (0.32f + 0.68f * lobe);
}

// t is the distance relative to the outline in that direction, not to the flower's radius, so the
// tip colour follows the petal's shape. The vein is a thin dark line on the midline, and the fold
// darkens the sides by up to 22 percent, which separates neighbouring petals.
Color PetalShade(const Flower& f, float t, float across, float grain) {
  Color c = Mix(f.inner, f.tip, Smoothstep(0.15f, 0.95f, t));
  const float vein = std::exp(-across * across * 900.0f) * Smoothstep(0.2f, 0.5f, t) * 0.12f;
  const float fold = Smoothstep(0.25f, 0.5f, std::fabs(across)) * 0.22f;
  return c * (1.0f - vein - fold + grain * 0.05f);
}

// t is 1 at the heart's edge. The stamens sit on a ring around t = 0.78; their angle is multiplied
// by a whole number, 17, so the pattern closes where atan2 jumps. The seed is offset by one to
// keep this mottling different from the petal grain.
Color HeartShade(const Flower& f, float t, float dx, float dy) {
  Color c = Mix(f.heart * 0.72f, f.heart, Smoothstep(0.0f, 0.7f, t));
  c = c * (0.9f + 0.2f * Noise2(dx * 0.45f, dy * 0.45f, f.seed + 1));
  const float ring = (t - 0.78f) / 0.12f;
  const float stamens = std::pow(0.5f + 0.5f * std::cos(std::atan2(dy, dx) * 17.0f), 6.0f) *
                        std::exp(-ring * ring);
  c = c + Rgb255(255, 244, 190) * (stamens * 0.45f);
  return Mix(c, f.heart * 0.5f, Smoothstep(0.85f, 1.0f, t));
}

void DrawFlower(Canvas& canvas, const Flower& f) {
  // Coverage reaches zero at most f.soft beyond the radius; the rest of the reach is margin.
  const Box box = Clip(canvas, f.x, f.y, f.radius + f.soft * 2.0f + 2.0f);
  const float heart = f.radius * 0.2f;
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      // Distances are measured from pixel centres, hence the half.
      const float dx = x + 0.5f - f.x;
      const float dy = y + 0.5f - f.y;
      const float d = std::sqrt(dx * dx + dy * dy);
      float across = 0.0f;
      const float edge = PetalEdge(f, std::atan2(dy, dx), &across) * f.radius;
      const float cov = 1.0f - Smoothstep(edge - f.soft, edge + f.soft, d);
      if (cov <= 0.0f) continue;
      const float grain = Noise2(x * 0.15f, y * 0.15f, f.seed);
      Color c = PetalShade(f, d / edge, across, grain);
      // The heart only recolours the petals and adds no coverage of its own. The extra 0.8 pixel
      // on both sides keeps its border smooth even when f.soft is small.
      const float in_heart = 1.0f - Smoothstep(heart - f.soft * 0.7f - 0.8f, heart + f.soft * 0.7f + 0.8f, d);
      c = Mix(c, HeartShade(f, d / heart, dx, dy), in_heart);
      canvas.Over(x, y, c, cov * f.opacity);
    }
  }
}

struct Leaf {
  // The two points must differ, since DrawLeaf divides by the distance between them.
  float x0, y0, x1, y1;  // base and tip
  float width;           // half width at the widest point
  Color color;
  uint32_t seed;
};

void DrawLeaf(Canvas& canvas, const Leaf& leaf) {
  const float ax = leaf.x1 - leaf.x0;
  const float ay = leaf.y1 - leaf.y0;
  const float length = std::sqrt(ax * ax + ay * ay);
  const float ux = ax / length;
  const float uy = ay / length;
  const Box box = Clip(canvas, (leaf.x0 + leaf.x1) * 0.5f, (leaf.y0 + leaf.y1) * 0.5f,
                       length * 0.5f + leaf.width + 2.0f);
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      const float px = x + 0.5f - leaf.x0;
      const float py = y + 0.5f - leaf.y0;
      // u runs from 0 at the base to 1 at the tip; v is the signed distance from the midrib in
      // pixels.
      const float u = (px * ux + py * uy) / length;
      const float v = -px * uy + py * ux;
      // Past the tip the sine below turns negative, and pow of a negative base with a fractional
      // exponent is NaN.
      if (u <= 0.0f || u >= 1.0f) continue;
      // The inner power moves the widest point towards the base: u to the power 0.8 is 0.5 at u =
      // 0.42.
      const float half = leaf.width * std::pow(std::sin(kPi * std::pow(u, 0.8f)), 0.9f);
      const float cov = 1.0f - Smoothstep(half - 0.8f, half + 0.8f, std::fabs(v));
      if (cov <= 0.0f) continue;
      // The lower limit avoids a division by zero at the pointed ends.
      const float side = v / std::max(half, 0.001f);
      const float rib = std::exp(-v * v * 0.8f) * 0.35f;
      // Nine veins along the leaf. Subtracting the distance from the midrib slants them: at the
      // leaf's edge a vein lies 1.6 / 9 = 0.18 of the length nearer the tip than at the midrib.
      const float veins = std::pow(0.5f + 0.5f * std::cos((u * 9.0f - std::fabs(side) * 1.6f) * 2.0f * kPi), 8.0f) * 0.12f;
      const float light = 0.8f + 0.25f * side + 0.05f * Noise2(x * 0.2f, y * 0.2f, leaf.seed);
      Color c = leaf.color * (light + veins);
      c = Mix(c, Color{0.8f, 0.95f, 0.6f}, rib);
      canvas.Over(x, y, c, cov);
    }
  }
}

struct Point {
  float x, y;
};

// The curve starts at a and ends at c; b only pulls it. For (70, 490), (90, 420), (112, 352) the
// middle is (90.5, 420.5).
Point Bezier(Point a, Point b, Point c, float t) {
  const float s = 1.0f - t;
  return {s * s * a.x + 2 * s * t * b.x + t * t * c.x, s * s * a.y + 2 * s * t * b.y + t * t * c.y};
}

// A stem: a quadratic curve from a to c, tapering from width0 to width1.
void DrawStem(Canvas& canvas, Point a, Point b, Point c, float width0, float width1, Color color) {
  const int w = canvas.Width();
  const int h = canvas.Height();
  // The stem is stamped as overlapping discs, and these buffers keep the best coverage per pixel
  // so that it is painted once. Blending every disc straight onto the canvas would pile up the
  // soft edges until they became hard and too wide.
  std::vector<float> cover(static_cast<size_t>(w) * h, 0.0f);
  std::vector<float> shade(cover.size(), 0.0f);
  // Enough for the stems used here: the fastest one moves about 0.65 pixels per step, so the discs
  // leave no gaps. A much longer stem needs more steps.
  constexpr int kSteps = 400;
  for (int i = 0; i <= kSteps; ++i) {
    const float t = static_cast<float>(i) / kSteps;
    const Point p = Bezier(a, b, c, t);
    const float r = Mix(width0, width1, t);
    const Box box = Clip(canvas, p.x, p.y, r + 2.0f);
    for (int y = box.y0; y <= box.y1; ++y) {
      for (int x = box.x0; x <= box.x1; ++x) {
        const float dx = x + 0.5f - p.x;
        const float dy = y + 0.5f - p.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float cov = 1.0f - Smoothstep(r - 0.8f, r + 0.8f, d);
        const size_t k = static_cast<size_t>(y) * w + x;
        if (cov > cover[k]) {
          cover[k] = cov;
          // Shading comes from the disc that covers the pixel best, from about 0.4 on the left
          // side to 1.1 on the right, so the stem looks round.
          shade[k] = 0.75f + 0.35f * (dx / std::max(r, 0.5f));
        }
      }
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t k = static_cast<size_t>(y) * w + x;
      if (cover[k] > 0.0f) canvas.Over(x, y, color * shade[k], cover[k]);
    }
  }
}

// A loose petal drifting in the air: a small pointed oval.
void DrawDriftPetal(Canvas& canvas, Point at, float size, float turn, Color color) {
  const float ux = std::cos(turn);
  const float uy = std::sin(turn);
  const Box box = Clip(canvas, at.x, at.y, size + 2.0f);
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      const float px = x + 0.5f - at.x;
      const float py = y + 0.5f - at.y;
      const float u = (px * ux + py * uy) / size;
      const float v = (-px * uy + py * ux) / size;
      // The outline is an ellipse with a skewed width: at u = 0 it lies 0.55 of the size from the
      // axis, and the divisor shrinks as u grows, so the petal is narrower at its positive end.
      const float d = u * u + (v * v) / (0.3f * (1.0f - 0.5f * u));
      const float cov = 1.0f - Smoothstep(0.85f, 1.0f + 1.5f / size, d);
      if (cov > 0.0f) canvas.Over(x, y, color * (0.85f + 0.2f * u), cov * 0.95f);
    }
  }
}

// A round, soft light (an out-of-focus highlight or a spark).
void DrawGlow(Canvas& canvas, Point at, float radius, Color color, float strength) {
  // At 2.5 radii the falloff is exp(-10), about 0.00005, so cutting the glow there leaves no
  // visible square.
  const Box box = Clip(canvas, at.x, at.y, radius * 2.5f + 1.0f);
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      const float dx = (x + 0.5f - at.x) / radius;
      const float dy = (y + 0.5f - at.y) / radius;
      canvas.Over(x, y, color, strength * std::exp(-(dx * dx + dy * dy) * 1.6f));
    }
  }
}

// A disc of light with a faint rim, as a camera shows a light out of focus.
void DrawBokeh(Canvas& canvas, Point at, float radius, Color color, float strength) {
  const Box box = Clip(canvas, at.x, at.y, radius + 3.0f);
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      const float dx = x + 0.5f - at.x;
      const float dy = y + 0.5f - at.y;
      const float d = std::sqrt(dx * dx + dy * dy);
      const float cov = 1.0f - Smoothstep(radius - 2.0f, radius + 1.0f, d);
      // The disc has three quarters of its strength in the middle and rises to full strength at
      // the rim.
      const float rim = 0.75f + 0.25f * Smoothstep(radius * 0.6f, radius, d);
      canvas.Over(x, y, color, cov * rim * strength);
    }
  }
}

// Both arrays hold count entries and the positions must ascend. Values outside them take the first
// or last colour, which matters where noise pushes t beyond the range. With stops at 0.4 and 0.75,
// t = 0.575 is an even mix of the two.
Color VerticalGradient(float t, const Color* stops, const float* at, int count) {
  if (t <= at[0]) return stops[0];
  for (int i = 1; i < count; ++i) {
    if (t <= at[i]) return Mix(stops[i - 1], stops[i], Smoothstep(at[i - 1], at[i], t));
  }
  return stops[count - 1];
}

// Leaves the middle untouched, up to 0.2 from the centre, and comes close to full strength in the
// corners, at a distance of 0.707.
float Vignette(int x, int y, int w, int h, float strength) {
  const float dx = (x + 0.5f) / w - 0.5f;
  const float dy = (y + 0.5f) / h - 0.5f;
  return 1.0f - strength * Smoothstep(0.2f, 0.75f, std::sqrt(dx * dx + dy * dy));
}

}  // namespace

Image MakeFlowerBackground() {
  Canvas canvas(kScreenWidth, kScreenHeight, 1.0f);
  const Color stops[] = {Rgb255(52, 58, 120), Rgb255(128, 92, 160), Rgb255(214, 140, 172),
                         Rgb255(246, 196, 170)};
  const float at[] = {0.0f, 0.4f, 0.75f, 1.0f};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const float haze = Fbm2(x / 220.0f, y / 180.0f, 4, 11);
      const float t = static_cast<float>(y) / kScreenHeight + haze * 0.08f;
      Color c = VerticalGradient(t, stops, at, 4);
      c = c * (1.0f + 0.12f * haze);
      canvas.Set(x, y, c * Vignette(x, y, kScreenWidth, kScreenHeight, 0.25f));
    }
  }
  const Color petals[] = {Rgb255(255, 200, 220), Rgb255(255, 240, 200), Rgb255(220, 200, 255),
                          Rgb255(255, 170, 200), Rgb255(255, 255, 240)};
  // Far flowers first: larger blur and less opacity, then nearer ones.
  for (int layer = 0; layer < 3; ++layer) {
    // 14, 10 and 6 flowers from far to near. The seeds below step by 50 per layer, so they do not
    // overlap as long as a layer stays below 50 flowers.
    const int count = 14 - layer * 4;
    for (int i = 0; i < count; ++i) {
      const uint32_t seed = 100u + static_cast<uint32_t>(layer * 50 + i);
      Flower f;
      // Reaches 40 pixels past both sides, so some flowers are cut by the picture's edge.
      f.x = Hash01(i, layer, 1) * (kScreenWidth + 80) - 40;
      // Nearer flowers grow from the lower part of the picture.
      f.y = 120 + Hash01(i, layer, 2) * (kScreenHeight - 60) * (0.45f + 0.25f * layer);
      f.radius = 30.0f + layer * 22.0f + Hash01(i, layer, 3) * 25.0f;
      f.petals = 5 + static_cast<int>(Hash01(i, layer, 4) * 3.0f);
      f.turn = Hash01(i, layer, 5) * 2.0f * kPi;
      const Color tint = petals[(i + layer) % 5];
      f.tip = tint;
      f.inner = tint * Color{0.95f, 0.7f, 0.85f};
      f.heart = Rgb255(255, 214, 110);
      // Blur falls through 18, 13 and 8 pixels while opacity rises through 0.28, 0.42 and 0.56.
      f.soft = 18.0f - layer * 5.0f;
      f.opacity = 0.28f + layer * 0.14f;
      f.seed = seed;
      DrawFlower(canvas, f);
    }
    // The light discs go in right after the farthest flowers, so the two nearer layers cover them.
    if (layer == 0) {
      for (int i = 0; i < 28; ++i) {
        const Point at{Hash01(i, 0, 7) * kScreenWidth, Hash01(i, 1, 7) * kScreenHeight};
        const Color c = Mix(Rgb255(255, 240, 250), petals[i % 5], 0.5f);
        DrawBokeh(canvas, at, 6.0f + Hash01(i, 2, 7) * 22.0f, c, 0.12f + 0.15f * Hash01(i, 3, 7));
      }
    }
  }
  return canvas.ToImage(3);
}

Image MakeCycleBackground() {
  Canvas canvas(kScreenWidth, kScreenHeight, 1.0f);
  const float cx = kScreenWidth * 0.5f;
  const float cy = kScreenHeight * 0.5f;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const float dx = x + 0.5f - cx;
      // Stretching y makes the circles of equal r appear as flattened ellipses on the screen.
      const float dy = (y + 0.5f - cy) * 1.25f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float angle = std::atan2(dy, dx);
      // The flow: noise sampled along twisted circles, so its streaks orbit.
      const float twist = angle + r / 160.0f;
      // Noise is read at the cosine and sine of the angle rather than at the angle itself, so
      // there is no seam where atan2 jumps from pi to -pi.
      const float flow = Fbm2(std::cos(twist) * r / 70.0f, std::sin(twist) * r / 70.0f, 5, 21);
      Color c = Mix(Rgb255(18, 58, 72), Rgb255(4, 12, 26), Smoothstep(0.0f, 420.0f, r));
      c = c + Rgb255(10, 60, 64) * (0.5f + 0.5f * flow) * (1.0f - Smoothstep(60.0f, 400.0f, r));
      float glow = 0.0f;
      for (int ring = 1; ring <= 6; ++ring) {
        const float wobble = 9.0f * Noise2(std::cos(angle) * 1.5f + ring, std::sin(angle) * 1.5f, 31);
        const float radius = 48.0f * ring + wobble + 6.0f * std::sin(angle * 3.0f + ring);
        const float off = (r - radius) / (2.0f + ring * 0.6f);
        // The factor is a whole number, 8 for the first ring up to 18 for the sixth, so the dashes
        // meet at the seam.
        const float dash = 0.55f + 0.45f * std::sin(angle * (6 + ring * 2) + ring * 1.7f);
        glow += std::exp(-off * off) * dash * (1.1f - ring * 0.1f);
      }
      c = c + Rgb255(90, 230, 200) * (glow * 0.55f);
      canvas.Set(x, y, c * Vignette(x, y, kScreenWidth, kScreenHeight, 0.35f));
    }
  }
  // Sparks travelling on the orbits.
  for (int i = 0; i < 70; ++i) {
    const int ring = 1 + static_cast<int>(Hash01(i, 0, 41) * 6.0f);
    const float angle = Hash01(i, 1, 41) * 2.0f * kPi;
    // Dividing by 1.25 undoes the stretch used for the rings. The radius is the plain 48 * ring
    // without the wobble, so a spark lies near its line rather than exactly on it.
    const Point at{cx + std::cos(angle) * 48.0f * ring, cy + std::sin(angle) * 48.0f * ring / 1.25f};
    const float size = 1.5f + Hash01(i, 2, 41) * 3.0f;
    // The wide coloured halo goes first; the small bright core must be painted over it.
    DrawGlow(canvas, at, size * 3.0f, Rgb255(110, 255, 220), 0.35f);
    DrawGlow(canvas, at, size, Rgb255(240, 255, 250), 0.95f);
  }
  return canvas.ToImage(3);
}

Image MakeDuskBackground() {
  Canvas canvas(kScreenWidth, kScreenHeight, 1.0f);
  const Color sky[] = {Rgb255(22, 16, 58), Rgb255(70, 30, 100), Rgb255(160, 52, 110),
                       Rgb255(244, 128, 70), Rgb255(255, 196, 110)};
  const float at[] = {0.0f, 0.3f, 0.58f, 0.8f, 0.88f};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const float u = (x + 0.5f) / kScreenWidth;
      const float v = (y + 0.5f) / kScreenHeight;
      Color c = VerticalGradient(v, sky, at, 5);
      // Stretched clouds, lit from below by the sun.
      const float cloud = Smoothstep(0.05f, 0.55f, Fbm2(u * 4.0f, v * 14.0f, 6, 51) + 0.25f - v * 0.3f);
      const Color lit = Mix(Rgb255(50, 24, 70), Rgb255(255, 150, 120), Smoothstep(0.2f, 0.8f, v));
      // Clouds fade out towards the horizon and are gone from v = 0.86 on.
      c = Mix(c, lit, cloud * 0.55f * (1.0f - Smoothstep(0.75f, 0.86f, v)));
      // The sun's glow near the horizon.
      const float sx = u - 0.62f;
      const float sy = (v - 0.84f) * 0.75f;
      c = c + Rgb255(255, 180, 90) * (0.5f * std::exp(-(sx * sx + sy * sy) * 60.0f));
      // Two ranges of hills.
      const float far_hill = 0.80f - 0.05f * Fbm2(u * 3.0f, 0.5f, 4, 61);
      const float near_hill = 0.87f - 0.07f * Fbm2(u * 2.2f, 1.5f, 4, 62);
      // The far range first, then the near one, which hides it wherever both cover a pixel.
      c = Mix(c, Rgb255(60, 28, 70), Smoothstep(far_hill - 0.002f, far_hill + 0.002f, v));
      c = Mix(c, Rgb255(20, 10, 30), Smoothstep(near_hill - 0.002f, near_hill + 0.002f, v));
      canvas.Set(x, y, c * Vignette(x, y, kScreenWidth, kScreenHeight, 0.3f));
    }
  }
  // Stars in the upper sky.
  for (int i = 0; i < 90; ++i) {
    const int x = static_cast<int>(Hash01(i, 0, 71) * kScreenWidth);
    // Multiplying two hashes crowds the stars towards the top: two values of 0.5 give 0.25, about
    // 11 percent of the picture's height.
    const int y = static_cast<int>(Hash01(i, 1, 71) * Hash01(i, 2, 71) * kScreenHeight * 0.45f);
    canvas.Over(x, y, Rgb255(255, 250, 235), 0.4f + 0.6f * Hash01(i, 3, 71));
  }
  return canvas.ToImage(3);
}

namespace {

Flower ForegroundFlower(float x, float y, float radius, int petals, float turn, Color tip,
                        Color inner, uint32_t seed) {
  Flower f;
  f.x = x;
  f.y = y;
  f.radius = radius;
  f.petals = petals;
  f.turn = turn;
  f.tip = tip;
  f.inner = inner;
  f.heart = Rgb255(255, 196, 60);
  f.soft = 0.9f;
  f.opacity = 1.0f;
  f.seed = seed;
  return f;
}

}  // namespace

Image MakeFlowerForeground() {
  // Starts fully transparent, so whatever is not painted stays open for the picture behind. The
  // positions below are fixed pixels and do not follow the screen constants.
  Canvas canvas(kScreenWidth, kScreenHeight, 0.0f);
  const Color stem = Rgb255(70, 130, 60);
  const Color leaf = Rgb255(80, 150, 70);
  const Color pink = Rgb255(255, 190, 215);
  const Color pink_in = Rgb255(214, 70, 140);
  const Color white = Rgb255(255, 250, 245);
  const Color white_in = Rgb255(236, 200, 230);
  const Color lilac = Rgb255(210, 180, 255);
  const Color lilac_in = Rgb255(120, 80, 200);

  // Lower left: three flowers on stems from the bottom edge.
  DrawStem(canvas, {70, 490}, {90, 420}, {112, 352}, 7, 5, stem);
  DrawStem(canvas, {160, 490}, {200, 460}, {228, 418}, 6, 4, stem);
  DrawStem(canvas, {20, 490}, {10, 360}, {46, 252}, 6, 4, stem);
  DrawLeaf(canvas, {80, 470, 170, 400, 22, leaf, 1});
  DrawLeaf(canvas, {70, 440, 0, 360, 18, leaf * 0.9f, 2});
  DrawLeaf(canvas, {165, 480, 260, 470, 16, leaf * 1.05f, 3});
  // The three centres here are the end points of the three stems above; move a flower and its stem
  // together. Flowers come after stems and leaves to hide the joints.
  DrawFlower(canvas, ForegroundFlower(46, 252, 58, 6, 0.3f, lilac, lilac_in, 201));
  DrawFlower(canvas, ForegroundFlower(112, 352, 86, 5, 0.1f, pink, pink_in, 202));
  DrawFlower(canvas, ForegroundFlower(228, 418, 66, 6, 0.7f, white, white_in, 203));

  // Upper right: a branch reaching in from the corner.
  DrawStem(canvas, {660, 10}, {560, 20}, {452, 44}, 8, 4, stem);
  DrawStem(canvas, {600, 20}, {640, 110}, {622, 188}, 5, 4, stem);
  DrawLeaf(canvas, {560, 24, 500, 110, 20, leaf, 4});
  DrawLeaf(canvas, {620, 70, 560, 150, 16, leaf * 0.9f, 5});
  DrawFlower(canvas, ForegroundFlower(452, 44, 54, 5, 0.9f, white, white_in, 204));
  DrawFlower(canvas, ForegroundFlower(560, 92, 76, 6, 0.4f, pink, pink_in, 205));
  DrawFlower(canvas, ForegroundFlower(622, 188, 56, 5, 0.2f, lilac, lilac_in, 206));

  // Lower right: a small pair.
  DrawStem(canvas, {600, 490}, {610, 470}, {596, 436}, 4, 3, stem);
  DrawLeaf(canvas, {604, 478, 540, 462, 12, leaf, 6});
  DrawFlower(canvas, ForegroundFlower(596, 436, 42, 5, 0.5f, pink, pink_in, 207));

  // Petals drifting across the open middle.
  for (int i = 0; i < 16; ++i) {
    // Drawn last, so a petal may pass in front of the flowers.
    const Point at{140.0f + Hash01(i, 0, 81) * 380.0f, 150.0f + Hash01(i, 1, 81) * 230.0f};
    const Color c = i % 3 == 0 ? white : (i % 3 == 1 ? pink : lilac);
    DrawDriftPetal(canvas, at, 7.0f + Hash01(i, 2, 81) * 7.0f, Hash01(i, 3, 81) * 2.0f * kPi, c);
  }
  return canvas.ToImage(4);
}

namespace {

// The environment seen in direction (x, y, z), y up, z towards the viewer.
Color Environment(float x, float y, float z) {
  if (y >= 0.0f) {
    const Color zenith = Rgb255(30, 70, 170);
    const Color horizon = Rgb255(225, 238, 255);
    Color c = Mix(horizon, zenith, std::pow(y, 0.55f));
    // Projects the direction onto a flat cloud layer, so clouds shrink towards the horizon. The
    // added 0.3 prevents a division by zero: the scale is 10 at the horizon and about 2.3
    // overhead.
    const float cloud = Smoothstep(0.1f, 0.6f, Fbm2(x * 3.0f / (y + 0.3f), z * 3.0f / (y + 0.3f), 4, 91));
    c = Mix(c, Rgb255(250, 250, 255), cloud * 0.5f * Smoothstep(0.05f, 0.3f, y));
    const float sx = x - 0.45f;
    const float sy = y - 0.55f;
    const float sz = z + 0.2f;
    c = c + Rgb255(255, 250, 220) * std::exp(-(sx * sx + sy * sy + sz * sz) * 30.0f);
    return c;
  }
  const float depth = std::pow(-y, 0.5f);
  Color c = Mix(Rgb255(170, 150, 120), Rgb255(70, 60, 52), depth);
  // Fields on the ground, seen in perspective, for the chrome to bend.
  const float gx = x / (-y + 0.05f);
  // Same projection onto the ground; the 0.05 limits the scale to 20 at the horizon.
  const float gz = z / (-y + 0.05f);
  const float fields = Smoothstep(-0.2f, 0.2f, std::sin(gx * 1.3f) * std::sin(gz * 1.3f));
  const float ground = Fbm2(gx * 0.8f, gz * 0.8f, 3, 92);
  c = c * (0.75f + 0.25f * fields + 0.15f * ground);
  // A bright rim right under the horizon gives the chrome its edge.
  return c + Rgb255(200, 190, 170) * std::exp(y * 40.0f) * 0.6f;
}

}  // namespace

Image MakeChromeMap() {
  Image image(kChromeSize, kChromeSize, 3);
  for (int row = 0; row < kChromeSize; ++row) {
    for (int col = 0; col < kChromeSize; ++col) {
      // Sphere-map coordinates: s to the right, t up (the top row is t = 1).
      float nx = 2.0f * (col + 0.5f) / kChromeSize - 1.0f;
      float ny = 1.0f - 2.0f * (row + 0.5f) / kChromeSize;
      const float rr = nx * nx + ny * ny;
      // The limit lies just below 1 so that nz stays above zero, about 0.03 at the rim.
      if (rr > 0.999f) {
        // Outside the disc: continue the rim, so filtering shows no seam.
        const float k = std::sqrt(0.999f / rr);
        nx *= k;
        ny *= k;
      }
      const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
      // Reflects the view axis (0, 0, 1) at the sphere's normal. The centre looks back at the
      // viewer, the normal (0.6, 0, 0.8) gives (0.96, 0, 0.28), and the rim sees what lies almost
      // straight behind the object.
      const Color c = Environment(2.0f * nz * nx, 2.0f * nz * ny, 2.0f * nz * nz - 1.0f);
      uint8_t* p = image.At(col, row);
      p[0] = ToByte(c.r);
      p[1] = ToByte(c.g);
      p[2] = ToByte(c.b);
    }
  }
  return image;
}

// Columns are the steps of the wipe and rows are screen heights: reading one column after another
// opens the picture gradually.
Image MakeWipeMask() {
  Image image(kMaskSize, kMaskSize, 1);
  const float first = static_cast<float>(kMaskFirstOpen);
  // p is 0 at the first open column and 1 at the last one before the full columns, so the two
  // constants must leave at least two columns between them.
  const float full = static_cast<float>(kMaskFullFrom - 1);
  for (int y = 0; y < kMaskSize; ++y) {
    const float v = (y + 0.5f) / kMaskSize;
    float highest = 0.0f;
    for (int x = 0; x < kMaskSize; ++x) {
      const float p = Clamp01((x - first) / (full - first));
      // Broad, soft cloud banks; the picture rises from the bottom of the
      // screen (v = 1) like mist.
      const float cloud = Fbm2(p * 1.5f, v * 2.5f, 3, 101);
      const float threshold = 0.5f + 0.4f * (0.5f - v) + 0.35f * cloud;
      // Runs from -0.2 to 1.2, leaving room for the soft band around the threshold. Without
      // clouds, the bottom is half open at p = 0.36 and the top at p = 0.64.
      const float q = p * 1.4f - 0.2f;
      float value = Smoothstep(threshold - 0.22f, threshold + 0.22f, q);
      // The clouds shift the threshold, so both ends are forced: nothing shows before the first
      // open column and everything shows from the full column on.
      if (x < kMaskFirstOpen) value = 0.0f;
      if (x >= kMaskFullFrom) value = 1.0f;
      // The noise also varies along p, so a value could drop again. The running maximum of the row
      // prevents that, and a pixel once opened never closes.
      highest = std::max(highest, value);
      image.At(x, y)[0] = ToByte(highest);
    }
  }
  return image;
}

}  // namespace moxa::tools
