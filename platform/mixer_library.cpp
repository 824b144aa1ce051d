/*
 * Loads the SDL2_mixer entry points through a shared once-guard, which also holds the failure
 * text.
 */
#include "platform/mixer_library.h"

#include <vector>

#include "platform/run_time_library.h"

namespace moxa::platform {
namespace {

// Static storage lets the lambda in Load fill this without a capture and keeps MixerLibrary's
// returned pointer valid between calls.
MixerFunctions functions;
RunTimeLibraryOnce once;

bool Load() {
  return LoadOnce(once, "libSDL2_mixer-2.0.so.0", [] {
    return std::vector<RunTimeSymbol>{
#define MOXA_MIXER_SYMBOL(name) {#name, reinterpret_cast<void**>(&functions.name)},
        MOXA_MIXER_FUNCTIONS(MOXA_MIXER_SYMBOL)
#undef MOXA_MIXER_SYMBOL
    };
  });
}

}  // namespace

const MixerFunctions* MixerLibrary() { return Load() ? &functions : nullptr; }

std::string MixerLibraryError() {
  Load();
  return once.Why;
}

}  // namespace moxa::platform
