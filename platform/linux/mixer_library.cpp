/*
 * Looks up SDL2_mixer's functions at run time through one table shared by both accessors.
 */
#include "platform/linux/mixer_library.h"

#include <vector>

#include "platform/linux/run_time_library.h"

namespace moxa::platform {
namespace {

std::vector<RunTimeSymbol> Symbols(MixerFunctions& table) {
// One name yields both the symbol's text and the slot for its address, so the two cannot drift
// apart.
#define MOXA_MIXER_SYMBOL(name) {#name, reinterpret_cast<void**>(&table.name)},
  return {MOXA_MIXER_FUNCTIONS(MOXA_MIXER_SYMBOL)};
#undef MOXA_MIXER_SYMBOL
}

RunTimeTable<MixerFunctions>& Table() {
  static RunTimeTable<MixerFunctions> table("libSDL2_mixer-2.0.so.0", Symbols);
  return table;
}

}  // namespace

const MixerFunctions* MixerLibrary() { return Table().Get(); }

std::string MixerLibraryError() { return Table().Error(); }

}  // namespace moxa::platform
