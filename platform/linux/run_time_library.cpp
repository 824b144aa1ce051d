/*
 * Opens a shared library with dlopen and fills the caller's pointers in list order with dlsym.
 */
#include "platform/linux/run_time_library.h"

#include <dlfcn.h>

namespace moxa::platform {

void* LoadRunTimeLibrary(const char* fileName, const std::vector<RunTimeSymbol>& symbols, std::string* why) {
  void* library = dlopen(fileName, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    *why = error != nullptr ? error : std::string("cannot open ") + fileName;
    return nullptr;
  }
  for (const RunTimeSymbol& symbol : symbols) {
    *symbol.Address = dlsym(library, symbol.Name);
    // Pointers found before the missing one stay set, so only the returned handle tells whether
    // the table is complete.
    if (*symbol.Address == nullptr) {
      *why = std::string(fileName) + " has no " + symbol.Name;
      return nullptr;
    }
  }
  return library;
}

}  // namespace moxa::platform
