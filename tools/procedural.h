#pragma once
// Small building blocks for procedural pictures: deterministic gradient noise
// and its fractal sum, smooth steps and colour arithmetic. Everything is a
// pure function of its arguments and the seed, so generated pictures are the
// same on every build.
#include <cstdint>

namespace moxa::tools {

struct Color {
  float r = 0, g = 0, b = 0;
};

constexpr Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
constexpr Color operator*(Color a, float k) { return {a.r * k, a.g * k, a.b * k}; }
constexpr Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

// Colour from 0..255 components.
constexpr Color Rgb255(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

float Clamp01(float v);
float Smoothstep(float edge0, float edge1, float v);
float Mix(float a, float b, float t);
Color Mix(Color a, Color b, float t);
// 0..1 to 0..255 with rounding, clamped.
uint8_t ToByte(float v);

// Gradient noise in about -1..1, smooth, period-free; `seed` picks the field.
float Noise2(float x, float y, uint32_t seed);
// Fractal sum of `octaves` noise layers, each of double frequency and half
// amplitude; normalised to about -1..1.
float Fbm2(float x, float y, int octaves, uint32_t seed);
// Deterministic hash of three integers to 0..1.
float Hash01(int32_t a, int32_t b, uint32_t seed);

}  // namespace moxa::tools
