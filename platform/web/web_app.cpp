// The application object in a browser: there is no event subsystem to open
// (the page's key listener is set up with the window, web_events.cpp), and
// the frame loop hands control back to the browser after every frame, so
// there is nothing to yield or sleep for and no driver module to keep.
#include "platform/app.h"

namespace moxa::platform {

Application::Application() = default;
Application::~Application() = default;
void RestoreUsualHeapAndTrim() {}
void YieldTimeSlice() {}
void SleepMilliseconds(int /*milliseconds*/) {}
void KeepGLDriverLoaded() {}

// The browser has no driver libraries to load.
void PreloadGLDriver(const std::string& /*driversPath*/) {}
bool GLDriverPreloadWanted() { return false; }

}  // namespace moxa::platform
