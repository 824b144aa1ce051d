/*
 * Keeps one SDL2_ttf table in a function-local static that both public functions go through, so
 * asking for the error also triggers the load.
 */
#include "platform/linux/ttf_library.h"

#include <vector>

#include "platform/linux/run_time_library.h"

namespace moxa::platform {
namespace {

std::vector<RunTimeSymbol> Symbols(TtfFunctions& table) {
// TTF_Init becomes {"TTF_Init", reinterpret_cast<void**>(&table.TTF_Init)}, which ties each name
// to its own slot.
#define MOXA_TTF_SYMBOL(name) {#name, reinterpret_cast<void**>(&table.name)},
  return {MOXA_TTF_FUNCTIONS(MOXA_TTF_SYMBOL)};
#undef MOXA_TTF_SYMBOL
}

RunTimeTable<TtfFunctions>& Table() {
  static RunTimeTable<TtfFunctions> table("libSDL2_ttf-2.0.so.0", Symbols);
  return table;
}

}  // namespace

const TtfFunctions* TtfLibrary() { return Table().Get(); }

std::string TtfLibraryError() { return Table().Error(); }

}  // namespace moxa::platform
