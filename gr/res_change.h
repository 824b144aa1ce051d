#pragma once
// TResChange: the device's display mode changer. It records the desktop's
// mode when made, holds a requested mode that nothing ever applies, and asks
// for the registered mode back when destroyed. The mode is never changed on
// this platform, so restoring changes nothing and reports success (0).
#include <cstdint>

#include "platform/window.h"

namespace moxa::gr {

inline constexpr uint32_t DM_BITSPERPEL = 0x40000;
inline constexpr uint32_t DM_PELSWIDTH = 0x80000;
inline constexpr uint32_t DM_PELSHEIGHT = 0x100000;
inline constexpr uint32_t DM_DISPLAYFREQUENCY = 0x400000;

// The members of a display-settings record that the changer sets.
struct TDisplayModeRecord {
  uint32_t Size = 156;
  uint32_t Fields = 0;  // which of the members below are meant
  uint32_t BitsPerPel = 0;
  uint32_t PelsWidth = 0;
  uint32_t PelsHeight = 0;
  uint32_t DisplayFrequency = 0;
};

class TResChange {
 public:
  using ModeSource = platform::DisplayMode (*)();

  // CurrentMode from `source` with all four fields marked; RequestedMode empty.
  explicit TResChange(ModeSource source = &platform::DesktopDisplayMode);
  ~TResChange();
  TResChange(const TResChange&) = delete;
  TResChange& operator=(const TResChange&) = delete;

  // Each stores its value and marks its field when the value is not 0,
  // unmarks it when it is 0.
  void SetBitsPerPixel(uint32_t bits);
  void SetWidth(uint32_t width);
  void SetHeight(uint32_t height);
  // Returns the display to its registered mode; 0 for success.
  int32_t RestoreMode();

  TDisplayModeRecord CurrentMode;
  TDisplayModeRecord RequestedMode;
};

}  // namespace moxa::gr
