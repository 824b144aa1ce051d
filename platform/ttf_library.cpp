/*
 * Opens SDL2_ttf on first request and hands out one shared table of its entry points, or null when
 * loading fails.
 */
#include "platform/ttf_library.h"

#include <vector>

#include "platform/run_time_library.h"

namespace moxa::platform {
namespace {

TtfFunctions functions;
RunTimeLibraryOnce once;

bool Load() {
  return LoadOnce(once, "libSDL2_ttf-2.0.so.0", [] {
    return std::vector<RunTimeSymbol>{
#define MOXA_TTF_SYMBOL(name) {#name, reinterpret_cast<void**>(&functions.name)},
        MOXA_TTF_FUNCTIONS(MOXA_TTF_SYMBOL)
#undef MOXA_TTF_SYMBOL
    };
  });
}

}  // namespace

const TtfFunctions* TtfLibrary() { return Load() ? &functions : nullptr; }

std::string TtfLibraryError() {
  // Loads first, so a failure's reason is there even before TtfLibrary was called.
  Load();
  return once.Why;
}

}  // namespace moxa::platform
