#pragma once
// The window procedure's events, kept in arrival order until the frame
// loop's message step takes them (platform/events.h). The window procedure,
// which DispatchMessage and the system call on the main thread, puts them
// here; so do the Push functions of platform/events.h.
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
};

void QueueEvent(const QueuedEvent& event);
// Everything queued so far, in order; the queue is left empty.
std::vector<QueuedEvent> TakeQueuedEvents();

// The program's key code of a virtual key (letters lower-case, the named keys
// as platform/events.h lists them); 0 for a key it has no code for.
// `extended` is the key message's extended-key bit (the keypad's Enter).
int KeyCodeOf(unsigned virtualKey, bool extended);

}  // namespace moxa::platform::windows
