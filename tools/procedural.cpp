/*
 * Builds smooth random fields from an integer hash. The hash turns each lattice corner into a
 * gradient direction, Noise2 blends the four corners around a point, and Fbm2 stacks layers of
 * that. Nothing is stored between calls, so a result depends on the arguments alone.
 */
#include "tools/procedural.h"

#include <algorithm>
#include <cmath>

namespace moxa::tools {

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Edges in falling order give a falling ramp: with edges 1 and 0, v = 0.25 gives t = 0.75. The
// edges must differ, as their distance is the divisor.
float Smoothstep(float edge0, float edge1, float v) {
  const float t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

Color Mix(Color a, Color b, float t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

namespace {

uint32_t Hash(int32_t a, int32_t b, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u;
  h ^= static_cast<uint32_t>(a) * 0x85EBCA6Bu;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(b) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float CornerDot(int32_t ix, int32_t iy, float dx, float dy, uint32_t seed) {
  const float angle = static_cast<float>(Hash(ix, iy, seed) & 0xFFFF) * (6.2831853f / 65536.0f);
  return std::cos(angle) * dx + std::sin(angle) * dy;
}

}  // namespace

float Hash01(int32_t a, int32_t b, uint32_t seed) {
  return static_cast<float>(Hash(a, b, seed) & 0xFFFFFF) / 16777215.0f;
}

float Noise2(float x, float y, uint32_t seed) {
  // floor rather than a plain cast keeps dx and dy in 0..1 below zero too: x = -0.25 gives cell -1
  // and dx = 0.75.
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const auto ix = static_cast<int32_t>(fx);
  const auto iy = static_cast<int32_t>(fy);
  const float dx = x - fx;
  const float dy = y - fy;
  const float n00 = CornerDot(ix, iy, dx, dy, seed);
  const float n10 = CornerDot(ix + 1, iy, dx - 1.0f, dy, seed);
  const float n01 = CornerDot(ix, iy + 1, dx, dy - 1.0f, seed);
  const float n11 = CornerDot(ix + 1, iy + 1, dx - 1.0f, dy - 1.0f, seed);
  const float u = Fade(dx);
  const float v = Fade(dy);
  // A unit gradient's dot product stays within +-0.71 at the cell's centre.
  return Mix(Mix(n00, n10, u), Mix(n01, n11, u), v) * 1.41f;
}

float Fbm2(float x, float y, int octaves, uint32_t seed) {
  float sum = 0.0f;
  float amplitude = 1.0f;
  float total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    // A seed per layer keeps the layers from being scaled copies of one field.
    sum += Noise2(x, y, seed + static_cast<uint32_t>(i) * 7919u) * amplitude;
    total += amplitude;
    amplitude *= 0.5f;
    x *= 2.0f;
    y *= 2.0f;
  }
  // The amplitudes sum to 1.75 for three octaves; octaves must be at least 1, or this sum is zero.
  return sum / total;
}

}  // namespace moxa::tools
