#pragma once
// Picture scaling for textures, on the CPU: each output pixel is the mean of
// the input area it covers (a box filter weighted by the covered fraction of
// each input pixel), the scaling gluScaleImage does, with its rounding and its
// wrap at the edges (an output pixel's box reaching past one edge of the input
// takes the pixels at the opposite edge), so the textures look the same.
// It works per axis, so it costs a few multiply-adds per output byte instead
// of GLU's per-pixel loops over 16-bit copies of both pictures, and it needs
// no OpenGL context.
//
// Rows are tightly packed (no padding), top to bottom as stored; `components`
// bytes per pixel (1 to 4). Sizes must be at least 1; `in` holds
// inWidth x inHeight x components bytes and `out` outWidth x outHeight x
// components.
#include <cstdint>

namespace moxa::gr {

void ScaleImage(int components, int inWidth, int inHeight, const uint8_t* in, int outWidth, int outHeight,
                uint8_t* out);

}  // namespace moxa::gr
