#pragma once
// The rules by which the window procedure's key and wheel messages become the
// program's input, apart from the Windows API so they are tested anywhere:
// which modifiers a key carries, when a key went down on the counter, and how
// many wheel notches the deltas make.
#include <cstdint>

namespace moxa::platform::windows {

// What GetKeyState and the key message say of the modifier keys.
struct HeldKeys {
  bool Shift = false;     // either Shift key
  bool Ctrl = false;      // either Ctrl key
  bool RightAlt = false;  // the right Alt key (AltGr on many layouts)
  bool AltBit = false;    // the message's context bit: Alt was held (WM_SYSKEYDOWN)
};

// The program's modifier bits (platform/events.h). Windows reports AltGr as
// left Ctrl and right Alt held together, so Ctrl while right Alt is down is
// not Ctrl: AltGr+S types a letter on a Polish or Czech layout, it does not
// save.
int ModifiersOf(const HeldKeys& held);

// A message's time (GetMessageTime: GetTickCount's milliseconds, 32 bits,
// wrapping every 49.7 days) as a reading of the counter, given both clocks
// read together now (`frequency` counter ticks a second). The difference is
// taken in 32 bits, so a wrap between the two does not matter; a time later
// than now (a time stamp not on GetTickCount's clock) is taken as now.
int64_t CounterMomentOf(uint32_t messageTime, uint32_t tickNow, int64_t counterNow, int64_t frequency);

// WM_MOUSEWHEEL's deltas, 120 a notch, as whole notches. Touchpads and
// free-spinning wheels send smaller steps: what is left over is kept for the
// next delta, so small steps add up to notches. A turn the other way drops a
// remainder of the old direction (it is not owed to the new one).
class WheelNotches {
 public:
  static constexpr int kDeltaPerNotch = 120;  // WHEEL_DELTA
  // The whole notches `delta` completes, positive away from the user.
  int Add(int delta);

 private:
  int remainder_ = 0;
};

}  // namespace moxa::platform::windows
