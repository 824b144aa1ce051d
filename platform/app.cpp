#include "platform/app.h"

#include <SDL2/SDL.h>

#include <string>

#include "platform/error.h"

namespace moxa::platform {

Application::Application() {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    throw Error(std::string("Cannot start SDL: ") + SDL_GetError());
}

Application::~Application() {
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void YieldTimeSlice() { SDL_Delay(0); }

}  // namespace moxa::platform
