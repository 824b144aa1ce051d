// The frame loop's message step on Windows: PeekMessage / DispatchMessage
// until the thread's queue is empty; the window procedure
// (windows_window.cpp) turns what concerns the program into queued events.
// No TranslateMessage: the program reads no characters, and without
// WM_SYSCHAR, Alt+Enter does not sound the system's "no menu" beep.
#include "platform/windows/win32.h"

#include <utility>

#include "platform/windows/event_queue.h"

namespace moxa::platform {
namespace windows {
namespace {

std::vector<QueuedEvent>& Queue() {
  static std::vector<QueuedEvent> queue;
  return queue;
}

}  // namespace

void QueueEvent(const QueuedEvent& event) { Queue().push_back(event); }

std::vector<QueuedEvent> TakeQueuedEvents() { return std::exchange(Queue(), {}); }

int KeyCodeOf(unsigned virtualKey, bool extended) {
  switch (virtualKey) {
    case VK_ESCAPE: return kEscapeKey;
    case VK_SPACE: return kSpaceKey;
    case VK_LEFT: return kLeftKey;
    case VK_RIGHT: return kRightKey;
    case VK_HOME: return kHomeKey;
    case VK_END: return kEndKey;
    case VK_BACK: return kBackspaceKey;
    case VK_TAB: return kTabKey;
    case VK_ADD: return kKeypadPlusKey;
    case VK_SUBTRACT: return kKeypadMinusKey;
    case VK_RETURN: return extended ? kKeypadEnterKey : kReturnKey;
    case VK_DELETE: return kDeleteKey;
    case VK_UP: return kUpKey;
    case VK_DOWN: return kDownKey;
    case VK_PRIOR: return kPageUpKey;
    case VK_NEXT: return kPageDownKey;
    default: break;
  }
  // F1 to F12 have consecutive codes in the program's (SDL's) numbering.
  if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return kF1Key + static_cast<int>(virtualKey - VK_F1);
  if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<int>(virtualKey - 'A' + 'a');
  if (virtualKey >= '0' && virtualKey <= '9') return static_cast<int>(virtualKey);
  // Punctuation: the character the key gives unshifted on the current layout.
  const UINT character = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_CHAR) & 0x7FFF;
  if (character > ' ' && character < 0x7F && !(character >= 'A' && character <= 'Z'))
    return static_cast<int>(character);
  return 0;
}

}  // namespace windows

namespace {

bool IsFullscreenToggle(const windows::QueuedEvent& event) {
  if (event.Kind != windows::QueuedEvent::TKind::Key || event.Repeat) return false;
  if (event.Key == kF11Key) return true;
  return (event.Key == kReturnKey || event.Key == kKeypadEnterKey) && (event.Modifiers & (kLeftAlt | kRightAlt)) != 0;
}

bool EndsProgram(const windows::QueuedEvent& event) {
  using TKind = windows::QueuedEvent::TKind;
  return event.Kind == TKind::Quit || event.Kind == TKind::Close ||
         (event.Kind == TKind::Key && event.Key == kEscapeKey);
}

InputEvent AsInput(const windows::QueuedEvent& event) {
  using TKind = windows::QueuedEvent::TKind;
  InputEvent input;
  input.X = event.X;
  input.Y = event.Y;
  switch (event.Kind) {
    case TKind::Click: input.Kind = InputEvent::TKind::Click; return input;
    case TKind::Release: input.Kind = InputEvent::TKind::Release; return input;
    case TKind::Drag: input.Kind = InputEvent::TKind::Drag; return input;
    case TKind::Wheel:
      input.Kind = InputEvent::TKind::Wheel;
      input.Steps = event.Steps;
      return input;
    default: break;
  }
  input.Key = event.Key;
  input.Shift = (event.Modifiers & kLeftShift) != 0;
  input.Ctrl = (event.Modifiers & kLeftCtrl) != 0;
  input.Repeat = event.Repeat;
  return input;
}

}  // namespace

void EventPump::ProcessMessages() {
  inputs_.clear();
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) windows::QueueEvent({windows::QueuedEvent::TKind::Quit});
    DispatchMessageA(&message);
  }
  for (const windows::QueuedEvent& event : windows::TakeQueuedEvents()) {
    if (EndsProgram(event))
      terminated_ = true;
    else if (IsFullscreenToggle(event))
      ++fullscreenToggles_;
    else
      inputs_.push_back(AsInput(event));
  }
}

void PushKeyDown(int key, int modifiers, bool repeat) {
  windows::QueuedEvent event;
  event.Key = key;
  event.Modifiers = modifiers;
  event.Repeat = repeat;
  windows::QueueEvent(event);
}

void PushClick(int x, int y) {
  windows::QueuedEvent event;
  event.Kind = windows::QueuedEvent::TKind::Click;
  event.X = x;
  event.Y = y;
  windows::QueueEvent(event);
}

void PushRelease(int x, int y) {
  windows::QueuedEvent event;
  event.Kind = windows::QueuedEvent::TKind::Release;
  event.X = x;
  event.Y = y;
  windows::QueueEvent(event);
}

void PushDrag(int x, int y) {
  windows::QueuedEvent event;
  event.Kind = windows::QueuedEvent::TKind::Drag;
  event.X = x;
  event.Y = y;
  windows::QueueEvent(event);
}

void PushWheel(int steps) {
  windows::QueuedEvent event;
  event.Kind = windows::QueuedEvent::TKind::Wheel;
  event.Steps = steps;
  windows::QueueEvent(event);
}

void PushQuit() { windows::QueueEvent({windows::QueuedEvent::TKind::Quit}); }

void PushWindowClose() { windows::QueueEvent({windows::QueuedEvent::TKind::Close}); }

}  // namespace moxa::platform
