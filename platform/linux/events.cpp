/*
 * Drains SDL's event queue and sorts each event into a request to end, a fullscreen toggle or an
 * input kept for the program. The Push functions put made-up events on the same queue, so these
 * pass through the same sorting at the next ProcessMessages.
 */
#include "platform/events.h"

#include <SDL2/SDL.h>

namespace moxa::platform {
namespace {

// KeepInput stores SDL's key code unconverted, so the program's own constants must equal SDL's or
// key comparisons would fail silently.
static_assert(SDLK_ESCAPE == kEscapeKey, "the described key code of Escape is SDL's");
static_assert(SDLK_SPACE == kSpaceKey && SDLK_LEFT == kLeftKey && SDLK_RIGHT == kRightKey && SDLK_HOME == kHomeKey,
              "the key codes are SDL's");
static_assert(SDLK_F11 == kF11Key && SDLK_RETURN == kReturnKey && SDLK_KP_ENTER == kKeypadEnterKey);
static_assert(KMOD_LSHIFT == kLeftShift && KMOD_LALT == kLeftAlt && KMOD_RALT == kRightAlt);

bool IsEscapeDown(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN && event.key.keysym.sym == kEscapeKey;
}

bool IsCloseRequest(const SDL_Event& event) {
  return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
}

// Repeats are refused so that holding the keys toggles once; a held F11's repeats fall through to
// KeepInput as ordinary input. Return without Alt does too.
bool IsFullscreenToggle(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return false;
  const SDL_Keycode key = event.key.keysym.sym;
  if (key == SDLK_F11) return true;
  return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT) != 0;
}

bool EndsProgram(const SDL_Event& event) {
  return event.type == SDL_QUIT || IsEscapeDown(event) || IsCloseRequest(event);
}

// Other events, such as key releases and other mouse buttons, are dropped.
void KeepInput(const SDL_Event& event, std::vector<InputEvent>& inputs) {
  if (event.type == SDL_KEYDOWN) {
    InputEvent input;
    input.Key = event.key.keysym.sym;
    input.Shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    input.Repeat = event.key.repeat != 0;
    inputs.push_back(input);
  } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
    InputEvent input;
    input.Kind = InputEvent::TKind::Click;
    input.X = event.button.x;
    input.Y = event.button.y;
    inputs.push_back(input);
  }
}

}  // namespace

void EventPump::ProcessMessages() {
  // Inputs last only until the next call, while the end flag and the toggle count carry over.
  inputs_.clear();
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    // The order matters: Escape is also a key press, and testing it first keeps it out of the
    // inputs.
    if (EndsProgram(event))
      terminated_ = true;
    else if (IsFullscreenToggle(event))
      ++fullscreenToggles_;
    else
      KeepInput(event, inputs_);
  }
}

// Modifiers use SDL's mask, so kReturnKey with kLeftAlt arrives as a fullscreen toggle.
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

void PushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

// The window id stays 0, which IsCloseRequest does not look at.
void PushWindowClose() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
}

}  // namespace moxa::platform
