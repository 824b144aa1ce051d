#pragma once
// The application object's share of SDL: the event subsystem for the whole run
// (video is opened later by the window), and the frame loop's yield.
// Constructing Application when SDL cannot start throws Error.

namespace moxa::platform {

class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
};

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

}  // namespace moxa::platform
