#pragma once
// SDL2_ttf, opened at run time ("libSDL2_ttf-2.0.so.0"; see
// platform/linux/run_time_library.h) by the one thing that uses it, dev mode's
// status strip, instead of being loaded with FreeType and HarfBuzz on every
// start.
//
// TtfLibrary() opens it once, from any thread, and gives the entry points, or
// null when the library or one of them is missing; TtfLibraryError() then
// says why.
#include <SDL2/SDL_ttf.h>

#include <string>

#define MOXA_TTF_FUNCTIONS(X) X(TTF_Init) X(TTF_Quit) X(TTF_OpenFont) X(TTF_CloseFont) X(TTF_RenderUTF8_Blended)

namespace moxa::platform {

struct TtfFunctions {
#define MOXA_TTF_POINTER(name) decltype(&::name) name = nullptr;
  MOXA_TTF_FUNCTIONS(MOXA_TTF_POINTER)
#undef MOXA_TTF_POINTER
};

const TtfFunctions* TtfLibrary();
std::string TtfLibraryError();

}  // namespace moxa::platform
