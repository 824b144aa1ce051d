// The message step in a browser: the page's key presses, queued by a keydown
// listener and drained once per frame. Escape sets the terminated flag. F11
// asks for fullscreen right inside the key's handler, the only moment a
// browser grants it; Alt+Enter is queued as a switch like on the desktop
// (granted where the browser allows it). Other keys are the step's input.
#include <vector>

#include "platform/events.h"
#include "platform/web/page_calls.h"

namespace moxa::platform {
namespace {

struct Queued {
  enum class TKind { Key, Pointer, Quit };
  TKind Kind = TKind::Key;
  int Key = 0;
  int Modifiers = 0;
  bool Repeat = false;
  InputEvent Pointer;  // Pointer: a click, release, drag or wheel turn as it is
};

std::vector<Queued>& Queue() {
  static std::vector<Queued> queue;
  return queue;
}

void OnKey(int key, int shift, int alt, int repeat) {
  if (key == kF11Key) {
    if (repeat == 0) moxa_set_fullscreen(moxa_fullscreen() != 0 ? 0 : 1);
    return;
  }
  PushKeyDown(key, (shift != 0 ? kLeftShift : 0) | (alt != 0 ? kLeftAlt : 0), repeat != 0);
}

void QueuePointer(InputEvent::TKind kind, int x, int y, int steps) {
  Queued event;
  event.Kind = Queued::TKind::Pointer;
  event.Pointer.Kind = kind;
  event.Pointer.X = x;
  event.Pointer.Y = y;
  event.Pointer.Steps = steps;
  Queue().push_back(event);
}

void ListenOnce() {
  static bool listening = false;
  if (listening) return;
  listening = true;
  moxa_listen_keys(&OnKey);
}

}  // namespace

void EventPump::ProcessMessages() {
  ListenOnce();
  inputs_.clear();
  std::vector<Queued> queued;
  queued.swap(Queue());
  for (const Queued& event : queued) {
    if (event.Kind == Queued::TKind::Quit || (event.Kind == Queued::TKind::Key && event.Key == kEscapeKey)) {
      terminated_ = true;
    } else if (event.Kind == Queued::TKind::Pointer) {
      inputs_.push_back(event.Pointer);
    } else if ((event.Key == kReturnKey || event.Key == kKeypadEnterKey) && (event.Modifiers & (kLeftAlt | kRightAlt))) {
      if (!event.Repeat) ++fullscreenToggles_;
    } else {
      InputEvent key;
      key.Key = event.Key;
      key.Shift = (event.Modifiers & kLeftShift) != 0;
      key.Repeat = event.Repeat;
      inputs_.push_back(key);
    }
  }
}

void PushKeyDown(int key, int modifiers, bool repeat) {
  Queued event;
  event.Key = key;
  event.Modifiers = modifiers;
  event.Repeat = repeat;
  Queue().push_back(event);
}

void PushClick(int x, int y) { QueuePointer(InputEvent::TKind::Click, x, y, 0); }

void PushRelease(int x, int y) { QueuePointer(InputEvent::TKind::Release, x, y, 0); }

void PushDrag(int x, int y) { QueuePointer(InputEvent::TKind::Drag, x, y, 0); }

void PushWheel(int steps) { QueuePointer(InputEvent::TKind::Wheel, 0, 0, steps); }

void PushQuit() {
  Queued event;
  event.Kind = Queued::TKind::Quit;
  Queue().push_back(event);
}

void PushWindowClose() { PushQuit(); }

}  // namespace moxa::platform
