#pragma once
// The window procedure's events, kept in arrival order until the frame
// loop's message step takes them (platform/events.h). The window procedure,
// which DispatchMessage and the system call on the main thread, puts them
// here; so do the Push functions of platform/events.h.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/events.h"

namespace moxa::platform::windows {

struct QueuedEvent {
  enum class TKind { Key, Click, Release, Drag, Wheel, Close, Quit };
  TKind Kind = TKind::Key;
  int Key = 0;  // the program's key code (platform/events.h)
  int Modifiers = 0;
  bool Repeat = false;
  int X = 0, Y = 0;
  int Steps = 0;  // Wheel: notches, positive away from the user
  // Key: when it went down, as a reading of the counter (platform/counter.h);
  // none for a pushed key.
  std::optional<int64_t> Moment = std::nullopt;
};

void QueueEvent(const QueuedEvent& event);
// Everything queued so far, in order; the queue is left empty.
std::vector<QueuedEvent> TakeQueuedEvents();

// The program's key code of a virtual key (letters lower-case, the named keys
// as platform/events.h lists them); 0 for a key it has no code for.
// `extended` is the key message's extended-key bit (the keypad's Enter).
int KeyCodeOf(unsigned virtualKey, bool extended);

// The window procedure's handling of WM_KEYDOWN and WM_SYSKEYDOWN (the key,
// its modifiers from GetKeyState, its moment from GetMessageTime) and of
// WM_MOUSEWHEEL: what concerns the program is queued. The parameters are the
// message's WPARAM and LPARAM.
void QueueKeyMessage(uintptr_t wParam, intptr_t lParam);
void QueueWheelMessage(uintptr_t wParam);

}  // namespace moxa::platform::windows
