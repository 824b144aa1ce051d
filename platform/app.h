#pragma once
// The application object's share of SDL: the event subsystem for the whole run
// (video is opened later by the window), and the frame loop's yield.
// Constructing Application when SDL cannot start throws Error. It also sets
// XCOMPOSEFILE for the process (the show reads no text, so SDL's input method
// gets an empty compose table), and on Linux shapes the heap for start-up's
// large allocations (one arena, a heap that grows in large steps and is not
// trimmed, huge pages where the system allows them): construct it before
// starting any thread, and call RestoreUsualHeapAndTrim once start-up is over.

#include <string>

namespace moxa::platform {

class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
};

// Once start-up is over (its first frame shown): the heap's usual settings
// again, so memory freed from now on (start-up's leftovers, the soundtrack
// analysis' buffers) goes back to the system, and what start-up left free is
// returned now. Does nothing where start-up did not shape the heap.
void RestoreUsualHeapAndTrim();

// Gives up the rest of the thread's time slice (SDL_Delay(0)).
void YieldTimeSlice();
// Sleeps for about `milliseconds`.
void SleepMilliseconds(int milliseconds);

// Keeps the OpenGL driver modules loaded now (Mesa's "*_dri.so",
// "libgallium*", the GLX vendor and dispatch libraries, LLVM) loaded until the
// process ends. Closing the display would
// otherwise unload them during shutdown, after which their allocations can no
// longer be traced to them (the leak checker of sanitizer builds then reports
// the driver's own leaks as ours), and closing the display that listed the
// framebuffer configurations would unload them before the window's context
// loads them again. Call once the driver is loaded (a context current, or
// the configurations listed).
void KeepGLDriverLoaded();

// Loads what making the first window's OpenGL context loads, ahead of it and
// from any thread: libGL, Mesa's GLX vendor library and Mesa's driver
// "swrast_dri.so" from the DRI folder beside libGL (or from the folders of
// `driversPath`, LIBGL_DRIVERS_PATH's value read by the caller; empty when
// unset). In Mesa's builds every driver of the folder is that same file, or
// loads the library they all share. Loading them (mostly relocating LLVM, some
// 20 ms) is most of making the first context; start-up does it on its
// background worker while the main thread starts SDL's video, and the
// context's own loads then find them loaded. Only where the X server's GLX
// is Mesa's: GLDriverPreloadWanted says so. Each is opened with the flags its
// usual loader uses, so nothing ends up loaded differently; what is missing is
// skipped; nothing is ever closed.
void PreloadGLDriver(const std::string& driversPath);
// Whether PreloadGLDriver would load what the window's context will use: on
// X11 only where the server's GLX vendor is Mesa (platform/linux/glx_server.h,
// GLXVendorIsMesa). Another vendor's GLX (NVIDIA's own driver) never loads
// Mesa's driver, and neither does indirect rendering. It asks the X server
// on a connection of its own, so call it on the main thread before the
// worker starts: opening X connections on two threads at once races inside
// libXau (its file name buffer is one static for the process).
bool GLDriverPreloadWanted();

}  // namespace moxa::platform
