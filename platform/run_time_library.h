#pragma once
// Libraries the program opens when it first needs them, instead of linking
// them: a linked library and all its dependencies are loaded before main, and
// they join the global symbol scope that every library loaded later (the GL
// driver's among them) is searched through. A table of entry points is an
// X-macro list expanded into a struct of pointers typed from the library's
// own header, filled by LoadRunTimeLibrary.
//
// LoadRunTimeLibrary opens `fileName` with its own symbol scope and looks up
// every name. It gives the handle, or null with the reason in `why` (the
// library or an entry point missing: the handle is then closed again). It
// never unloads a library it gave: callers keep the handle for the run.
// LoadOnce does that once per RunTimeLibraryOnce, on whichever thread asks
// first; callers on other threads wait for it and get the same answer.
#include <mutex>
#include <string>
#include <vector>

namespace moxa::platform {

struct RunTimeSymbol {
  const char* Name;
  void** Address;  // filled with the entry point
};

void* LoadRunTimeLibrary(const char* fileName, const std::vector<RunTimeSymbol>& symbols, std::string* why);

struct RunTimeLibraryOnce {
  std::once_flag Once;
  bool Loaded = false;
  std::string Why;  // when not loaded
};

// `makeSymbols()` gives the table's names and addresses.
template <class MakeSymbols>
bool LoadOnce(RunTimeLibraryOnce& once, const char* fileName, MakeSymbols makeSymbols) {
  std::call_once(once.Once, [&] { once.Loaded = LoadRunTimeLibrary(fileName, makeSymbols(), &once.Why) != nullptr; });
  return once.Loaded;
}

}  // namespace moxa::platform
