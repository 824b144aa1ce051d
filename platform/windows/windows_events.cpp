// The frame loop's message step on Windows: PeekMessage / DispatchMessage
// until the thread's queue is empty; the window procedure
// (windows_window.cpp) turns what concerns the program into queued events.
// No TranslateMessage: the program reads no characters, and without
// WM_SYSCHAR, Alt+Enter does not sound the system's "no menu" beep.
#include "platform/windows/win32.h"

#include <utility>

#include "platform/counter.h"
#include "platform/event_rules.h"
#include "platform/windows/event_queue.h"
#include "platform/windows/input_rules.h"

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

namespace {

HeldKeys HeldKeysOf(LPARAM lParam) {
  HeldKeys held;
  held.Shift = GetKeyState(VK_SHIFT) < 0;
  held.Ctrl = GetKeyState(VK_CONTROL) < 0;
  held.RightAlt = GetKeyState(VK_RMENU) < 0;
  held.AltBit = (lParam & (1 << 29)) != 0;
  return held;
}

// The message being handled went down at GetMessageTime(), on GetTickCount's
// clock: the message loop may read it up to a frame later, and the time the
// key waited in the queue is part of its moment. Both clocks are read
// together here to carry the time over to the counter. (GetTickCount moves
// in the system timer's steps, 10 to 16 ms on many machines, but the two
// readings step alike, so the age is off by less than one step, either way.)
int64_t MessageMoment() {
  Counter& counter = SystemCounter();
  const uint32_t messageTime = static_cast<uint32_t>(GetMessageTime());
  const uint32_t tickNow = GetTickCount();
  return CounterMomentOf(messageTime, tickNow, counter.Reading(), counter.Frequency());
}

}  // namespace

void QueueKeyMessage(uintptr_t wParam, intptr_t lParam) {
  const bool extended = (lParam & (1 << 24)) != 0;
  QueuedEvent event;
  event.Key = KeyCodeOf(static_cast<unsigned>(wParam), extended);
  if (event.Key == 0) return;
  event.Modifiers = ModifiersOf(HeldKeysOf(lParam));
  event.Repeat = (lParam & (1 << 30)) != 0;  // the key was already down
  event.Moment = MessageMoment();
  QueueEvent(event);
}

void QueueWheelMessage(uintptr_t wParam) {
  static WheelNotches notches;
  QueuedEvent event;
  event.Kind = QueuedEvent::TKind::Wheel;
  event.Steps = notches.Add(GET_WHEEL_DELTA_WPARAM(wParam));
  if (event.Steps != 0) QueueEvent(event);
}

}  // namespace windows

namespace {

KeyDownRule RuleOf(const windows::QueuedEvent& event) {
  if (event.Kind != windows::QueuedEvent::TKind::Key) return KeyDownRule::Input;
  return RuleOfKeyDown(event.Key, event.Modifiers, event.Repeat);
}

bool IsFullscreenToggle(const windows::QueuedEvent& event) { return RuleOf(event) == KeyDownRule::ToggleFullscreen; }

bool EndsProgram(const windows::QueuedEvent& event) {
  using TKind = windows::QueuedEvent::TKind;
  return event.Kind == TKind::Quit || event.Kind == TKind::Close || RuleOf(event) == KeyDownRule::EndProgram;
}

// `now` and `frequency`: the counter at the message step that takes the event.
InputEvent AsInput(const windows::QueuedEvent& event, int64_t now, int64_t frequency) {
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
  if (event.Moment && *event.Moment < now) input.AgeSeconds = static_cast<double>(now - *event.Moment) / frequency;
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
  Counter& counter = SystemCounter();
  const int64_t now = counter.Reading();
  const int64_t frequency = counter.Frequency();
  for (const windows::QueuedEvent& event : windows::TakeQueuedEvents()) {
    if (EndsProgram(event))
      terminated_ = true;
    else if (IsFullscreenToggle(event))
      ++fullscreenToggles_;
    else
      inputs_.push_back(AsInput(event, now, frequency));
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
