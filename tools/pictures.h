#pragma once
// The demo's six pictures, each a pure function of nothing: the same bytes on
// every build. Full-screen pictures are 640 x 480; the chrome map and the wipe
// mask are 256 x 256 (already powers of two, so the loader does not rescale
// them). Rows are top row first as a person sees the picture (see Image).
#include "tools/tga_writer.h"

namespace moxa::tools {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kMaskSize = 256;
constexpr int kChromeSize = 256;

// "BLOM_BG.tga": a soft, out-of-focus flower meadow (RGB).
Image MakeFlowerBackground();
// "kretslopp_bak24.tga": glowing orbits on a deep teal night (RGB).
Image MakeCycleBackground();
// "bg1.tga": a dusk sky with clouds over dark hills (RGB).
Image MakeDuskBackground();
// "BLOM_FG.tga": crisp flowers, stems and leaves around the edges, drifting
// petals, transparent elsewhere (RGBA).
Image MakeFlowerForeground();
// "CHROMIC.tga": sky, bright horizon and dark ground as reflected in a
// mirror sphere, for sphere-map texture generation (RGB).
Image MakeChromeMap();

// "moln_fade.tga": the wipe mask (one channel). Column x is the mask at wipe
// progress x / (size - 1); row y is the screen row (top row first). Every row
// rises monotonically from 0 to 255 along x in a cloud-like pattern; the
// columns left of kMaskFirstOpen are all 0 and those from kMaskFullFrom on all
// 255, so the wipe starts from nothing and reaches the whole picture a little
// before its end (where clamped linear filtering would blend in the border).
constexpr int kMaskFirstOpen = 12;
constexpr int kMaskFullFrom = 232;
Image MakeWipeMask();

}  // namespace moxa::tools
