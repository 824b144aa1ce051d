/*
 * Keeps two display-mode records: the constructor fills one from the mode source, and the setters
 * edit the other through a shared helper, so a value and its mask bit change together.
 */
#include "gr/res_change.h"

namespace moxa::gr {
namespace {

void SetField(TDisplayModeRecord& mode, uint32_t& member, uint32_t field, uint32_t value) {
  member = value;
  if (value != 0)
    mode.Fields |= field;
  else
    mode.Fields &= ~field;
}

// Clamps negatives to 0; a plain cast would turn -1 into 4294967295.
uint32_t Unsigned(int value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

}  // namespace

// A null source gives a default DisplayMode. The mask is set whole here, so a field whose value is
// 0 still counts as meant.
TResChange::TResChange(ModeSource source) {
  const platform::DisplayMode desktop = source != nullptr ? source() : platform::DisplayMode{};
  CurrentMode.BitsPerPel = Unsigned(desktop.BitsPerPixel);
  CurrentMode.PelsWidth = Unsigned(desktop.Width);
  CurrentMode.PelsHeight = Unsigned(desktop.Height);
  CurrentMode.DisplayFrequency = Unsigned(desktop.RefreshRate);
  CurrentMode.Fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
}

TResChange::~TResChange() { RestoreMode(); }

void TResChange::SetBitsPerPixel(uint32_t bits) {
  SetField(RequestedMode, RequestedMode.BitsPerPel, DM_BITSPERPEL, bits);
}

void TResChange::SetWidth(uint32_t width) {
  SetField(RequestedMode, RequestedMode.PelsWidth, DM_PELSWIDTH, width);
}

void TResChange::SetHeight(uint32_t height) {
  SetField(RequestedMode, RequestedMode.PelsHeight, DM_PELSHEIGHT, height);
}

int32_t TResChange::RestoreMode() { return 0; }

}  // namespace moxa::gr
