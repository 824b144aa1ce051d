/*
 * Empties SDL's event queue and notes whether an event asked the program to end. The Push
 * functions queue events of those same types, so they take the same path through ProcessMessages.
 */
#include "platform/events.h"

#include <SDL2/SDL.h>

namespace moxa::platform {
namespace {

static_assert(SDLK_ESCAPE == kEscapeKey, "the described key code of Escape is SDL's");

bool IsEscapeDown(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN && event.key.keysym.sym == kEscapeKey;
}

bool IsCloseRequest(const SDL_Event& event) {
  return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
}

bool EndsProgram(const SDL_Event& event) {
  return event.type == SDL_QUIT || IsEscapeDown(event) || IsCloseRequest(event);
}

}  // namespace

void EventPump::ProcessMessages() {
  SDL_Event event;
  // Polling goes on after an ending event, so nothing stays queued, and later events do not clear
  // the flag.
  while (SDL_PollEvent(&event) != 0)
    if (EndsProgram(event)) terminated_ = true;
}

void PushKeyDown(int key) {
  // Zeroed first, so the fields not set below hold 0 instead of leftover stack contents.
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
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
