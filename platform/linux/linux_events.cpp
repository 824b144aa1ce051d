#include "platform/events.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <time.h>

#include <cstdint>
#include <optional>

#include "platform/event_rules.h"

namespace moxa::platform {
namespace {

static_assert(SDLK_ESCAPE == kEscapeKey, "the described key code of Escape is SDL's");
static_assert(SDLK_SPACE == kSpaceKey && SDLK_LEFT == kLeftKey && SDLK_RIGHT == kRightKey && SDLK_HOME == kHomeKey,
              "the key codes are SDL's");
static_assert(SDLK_F11 == kF11Key && SDLK_RETURN == kReturnKey && SDLK_KP_ENTER == kKeypadEnterKey);
static_assert(SDLK_BACKSPACE == kBackspaceKey && SDLK_TAB == kTabKey && SDLK_END == kEndKey && SDLK_F1 == kF1Key &&
              SDLK_KP_MINUS == kKeypadMinusKey && SDLK_KP_PLUS == kKeypadPlusKey);
static_assert(SDLK_DELETE == kDeleteKey && SDLK_UP == kUpKey && SDLK_DOWN == kDownKey && SDLK_PAGEUP == kPageUpKey &&
              SDLK_PAGEDOWN == kPageDownKey && SDLK_F5 == kF5Key && SDLK_F6 == kF6Key && SDLK_F7 == kF7Key &&
              SDLK_F8 == kF8Key);
static_assert(KMOD_LCTRL == kLeftCtrl && KMOD_LSHIFT == kLeftShift && KMOD_LALT == kLeftAlt && KMOD_RALT == kRightAlt);

bool IsCloseRequest(const SDL_Event& event) {
  return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
}

// SDL's key codes and modifier bits are the program's (above).
KeyDownRule RuleOf(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN) return KeyDownRule::Input;
  return RuleOfKeyDown(event.key.keysym.sym, event.key.keysym.mod, event.key.repeat != 0);
}

bool EndsProgram(const SDL_Event& event) {
  return event.type == SDL_QUIT || IsCloseRequest(event) || RuleOf(event) == KeyDownRule::EndProgram;
}

bool IsFullscreenToggle(const SDL_Event& event) { return RuleOf(event) == KeyDownRule::ToggleFullscreen; }

// SDL's time stamps count milliseconds from its start, as SDL_GetTicks does
// (the difference is taken in 32 bits so a wrap does not matter). A pushed
// event without a stamp, or one stamped later than now, has age 0.
double KeyAge(Uint32 timestamp) {
  if (timestamp == 0) return 0.0;
  const Uint32 age = SDL_GetTicks() - timestamp;
  return age > 0x7FFFFFFFu ? 0.0 : age / 1000.0;
}

// The X server stamps each key press with its own millisecond clock, which
// on this machine's server (Xorg and Xvfb alike) is CLOCK_MONOTONIC: the
// press's age is then exact to the millisecond, however long the frame that
// kept the message step waiting took. A server elsewhere has another clock:
// an age outside 0 .. kMaxServerAgeMs is taken for that, and SDL's stamp
// (the moment SDL read the event) is used instead.
constexpr uint32_t kMaxServerAgeMs = 1000;

std::optional<double> ServerKeyAge(unsigned long serverTime) {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return std::nullopt;
  const uint64_t nowMs = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  const uint32_t age = static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(serverTime);
  if (age > kMaxServerAgeMs) return std::nullopt;
  return age / 1000.0;
}

// The X server's time of a key press SDL is about to report, from the raw
// event SDL hands out just before its own key event.
std::optional<unsigned long> ServerKeyTime(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return std::nullopt;
  const SDL_SysWMmsg& message = *event.syswm.msg;
  if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != KeyPress) return std::nullopt;
  return message.msg.x11.event.xkey.time;
#else
  (void)event;
  return std::nullopt;
#endif
}

InputEvent Pointer(InputEvent::TKind kind, int x, int y) {
  InputEvent input;
  input.Kind = kind;
  input.X = x;
  input.Y = y;
  return input;
}

std::optional<InputEvent> AsInput(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      InputEvent input;
      input.Key = event.key.keysym.sym;
      input.Shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
      input.Ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
      input.Repeat = event.key.repeat != 0;
      input.AgeSeconds = KeyAge(event.key.timestamp);
      return input;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      return Pointer(event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::TKind::Click : InputEvent::TKind::Release,
                     event.button.x, event.button.y);
    case SDL_MOUSEMOTION:
      if ((event.motion.state & SDL_BUTTON_LMASK) == 0) return std::nullopt;
      return Pointer(InputEvent::TKind::Drag, event.motion.x, event.motion.y);
    case SDL_MOUSEWHEEL: {
      if (event.wheel.y == 0) return std::nullopt;
      InputEvent input;
      input.Kind = InputEvent::TKind::Wheel;
      input.Steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      return input;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

void EventPump::ProcessMessages() {
  inputs_.clear();
  static const bool rawEvents = (SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE), true);
  (void)rawEvents;
  // The X server's time of the key press SDL reports next; 0: none.
  unsigned long serverKeyTime = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (const std::optional<unsigned long> time = ServerKeyTime(event)) {
      serverKeyTime = *time;
      continue;
    }
    if (EndsProgram(event)) {
      terminated_ = true;
    } else if (IsFullscreenToggle(event)) {
      ++fullscreenToggles_;
    } else if (std::optional<InputEvent> input = AsInput(event)) {
      if (input->Kind == InputEvent::TKind::Key && serverKeyTime != 0) {
        if (const std::optional<double> age = ServerKeyAge(serverKeyTime)) input->AgeSeconds = *age;
      }
      inputs_.push_back(*input);
    }
    if (event.type == SDL_KEYDOWN) serverKeyTime = 0;
  }
}

void PushKeyDown(int key, int modifiers, bool repeat) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.mod = static_cast<Uint16>(modifiers);
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&event);
}

void PushClick(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_PRESSED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

void PushRelease(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONUP;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

void PushDrag(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.state = SDL_BUTTON_LMASK;
  event.motion.x = x;
  event.motion.y = y;
  SDL_PushEvent(&event);
}

void PushWheel(int steps) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = steps;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&event);
}

void PushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

void PushWindowClose() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
}

}  // namespace moxa::platform
