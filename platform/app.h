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

}  // namespace moxa::platform
