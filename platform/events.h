#pragma once
// The frame loop's message step: drains every pending window-system event.
// Escape key-down, SDL_QUIT and a window's close request set the terminated
// flag; every other event (other keys included) is ignored. Needs an
// Application (SDL's event subsystem) alive.
namespace moxa::platform {

constexpr int kEscapeKey = 27;

class EventPump {
 public:
  void ProcessMessages();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

 private:
  bool terminated_ = false;
};

// Queue synthetic events as the window system would deliver them, for tests
// and for driving the program without a keyboard.
void PushKeyDown(int key);
void PushQuit();
void PushWindowClose();

}  // namespace moxa::platform
