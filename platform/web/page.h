#pragma once
// The browser page around the program (browser build only): the query of
// the page's address, the debug channel to the browser console, and the
// calls the program makes to the page's script (Module.onLoadingShown,
// Module.onFrame, Module.onEnded when the page defines them).
#include <cstddef>
#include <optional>
#include <string>

namespace moxa::platform {

// The value of `name` in the page address's query ("" for a bare name such
// as "?capture"); nothing when the name is absent.
std::optional<std::string> PageQueryValue(const std::string& name);

// Debug lines go to the browser console (console.log).
void EnableDebugToConsole();

// The data package: the page fetches it (Module.dataPackage, a promise of
// its unpacked bytes) while its code loads and starts; the files are put in
// the data folder when the program first asks after they have arrived.
enum class DataState { Waiting, Ready, Failed };
DataState PageDataState();
// Why the package could not be had (when Failed).
std::string PageDataError();

// JPEG pictures are decoded by the browser, which does that only
// asynchronously: PreparePicture hands one over, DecodeJpeg finds it by its
// bytes once PicturesPending() is 0. The data package's JPEG files are
// prepared as the package is unpacked (before PageDataState is Ready).
void PreparePicture(const unsigned char* data, size_t size);
int PicturesPending();

// The page's hooks; each does nothing when the page does not define it.
void NotifyLoadingShown();
// The time one step of the page's main loop took (Module.onStepTime).
void NotifyStepTime(double milliseconds);
// A step of start-up done (Module.onMark(name)): the page's timeline.
void NotifyMark(const char* name);
void NotifyFrame(long long showFrame, double demoTime);
void NotifyEnded(int status);

}  // namespace moxa::platform
