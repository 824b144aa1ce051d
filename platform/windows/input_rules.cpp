/*
 * Plain arithmetic on values the caller has read; only WheelNotches keeps state between calls.
 */
#include "platform/windows/input_rules.h"

#include "platform/events.h"

namespace moxa::platform::windows {

int ModifiersOf(const HeldKeys& held) {
  int modifiers = 0;
  if (held.Shift) modifiers |= kLeftShift;
  if (held.Ctrl && !held.RightAlt) modifiers |= kLeftCtrl;
  if (held.AltBit) modifiers |= held.RightAlt ? kRightAlt : kLeftAlt;
  return modifiers;
}

int64_t CounterMomentOf(uint32_t messageTime, uint32_t tickNow, int64_t counterNow, int64_t frequency) {
  // From 0xFFFFFFF0 to 0x10 is 32 ms; a message 1 ms ahead gives 0xFFFFFFFF.
  const uint32_t ageMs = tickNow - messageTime;
  if (ageMs > 0x7FFFFFFFu) return counterNow;
  return counterNow - static_cast<int64_t>(ageMs) * frequency / 1000;
}

int WheelNotches::Add(int delta) {
  if ((delta > 0 && remainder_ < 0) || (delta < 0 && remainder_ > 0)) remainder_ = 0;
  const int total = remainder_ + delta;
  // The remainder keeps the sign: -150 gives -1 notch and leaves -30.
  remainder_ = total % kDeltaPerNotch;
  return total / kDeltaPerNotch;
}

}  // namespace moxa::platform::windows
