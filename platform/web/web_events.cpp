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
  enum class TKind { Key, Click, Quit };
  TKind Kind = TKind::Key;
  int Key = 0;
  int Modifiers = 0;
  bool Repeat = false;
  int X = 0, Y = 0;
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
    } else if (event.Kind == Queued::TKind::Click) {
      InputEvent click;
      click.Kind = InputEvent::TKind::Click;
      click.X = event.X;
      click.Y = event.Y;
      inputs_.push_back(click);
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

void PushClick(int x, int y) {
  Queued event;
  event.Kind = Queued::TKind::Click;
  event.X = x;
  event.Y = y;
  Queue().push_back(event);
}

void PushQuit() {
  Queued event;
  event.Kind = Queued::TKind::Quit;
  Queue().push_back(event);
}

void PushWindowClose() { PushQuit(); }

}  // namespace moxa::platform
