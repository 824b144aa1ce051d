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

// The next mipmap level of a width x height picture, as gluBuild2DMipmaps
// makes it from unsigned bytes: each side halved (a side of 1 stays 1); each
// value the mean of the 2 x 2 values it covers rounded to nearest (halves
// up), or, when a side is 1, of the 2 values rounded down. `out` holds
// max(width / 2, 1) x max(height / 2, 1) x components bytes.
void HalveImage(int components, int width, int height, const uint8_t* in, uint8_t* out);

// The side gluBuild2DMipmaps gives the base level for a picture side (at
// least 1): the largest power of two not above it, doubled when the side is at
// least one and a half times that power (3 -> 4, 5 -> 4, 6 -> 8, 640 -> 512,
// 768 -> 1024); a power of two stays as it is.
int MipmapBaseSide(int side);

}  // namespace moxa::gr
