#pragma once
// The browser page around the program (browser build only): the query of
// the page's address, the debug channel to the browser console, and the
// calls the program makes to the page's script (Module.onLoadingShown,
// Module.onFrame, Module.onEnded when the page defines them).
#include <optional>
#include <string>

namespace moxa::platform {

// The value of `name` in the page address's query ("" for a bare name such
// as "?capture"); nothing when the name is absent.
std::optional<std::string> PageQueryValue(const std::string& name);

// Debug lines go to the browser console (console.log).
void EnableDebugToConsole();

// The page's hooks; each does nothing when the page does not define it.
void NotifyLoadingShown();
void NotifyFrame(long long showFrame, double demoTime);
void NotifyEnded(int status);

}  // namespace moxa::platform
