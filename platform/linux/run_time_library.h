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
// library or an entry point missing). It never unloads a library, not even
// one that lacks an entry point: unloading libraries that may have started
// threads or registered handlers while loading is not safe.
#include <mutex>
#include <string>
#include <vector>

namespace moxa::platform {

struct RunTimeSymbol {
  const char* Name;
  void** Address;  // filled with the entry point
};

void* LoadRunTimeLibrary(const char* fileName, const std::vector<RunTimeSymbol>& symbols, std::string* why);

// One library's table of entry points, loaded on the first Get from any
// thread; callers on other threads wait for that load and get the same
// answer. `symbols(table)` names each entry point and where it goes.
template <class Functions>
class RunTimeTable {
 public:
  using Symbols = std::vector<RunTimeSymbol> (*)(Functions& table);
  RunTimeTable(const char* fileName, Symbols symbols) : fileName_(fileName), symbols_(symbols) {}

  // Null when the library or an entry point is missing.
  const Functions* Get() {
    std::call_once(once_, [this] { loaded_ = LoadRunTimeLibrary(fileName_, symbols_(functions_), &why_) != nullptr; });
    return loaded_ ? &functions_ : nullptr;
  }
  std::string Error() {
    Get();
    return why_;
  }

 private:
  const char* fileName_;
  Symbols symbols_;
  std::once_flag once_;
  bool loaded_ = false;
  std::string why_;
  Functions functions_;
};

}  // namespace moxa::platform
