#pragma once
// The frame loop's message step: drains every pending window-system event.
// Escape key-down, SDL_QUIT and a window's close request set the terminated
// flag. F11 and Alt+Enter (either Enter key) key-downs ask for a switch
// between window and fullscreen, one request per press (key repeats do not
// count). Other key-downs (held keys repeat), the left mouse button's presses
// and releases, pointer moves while it is held (drags) and mouse-wheel turns
// are kept, in order, as the step's input (Inputs, replaced by every
// ProcessMessages) for whoever wants them; everything else is ignored. Needs
// an Application (SDL's event subsystem) alive.
#include <vector>

namespace moxa::platform {

// Key codes as the window system reports them (letters and punctuation are
// their lower-case ASCII codes).
constexpr int kEscapeKey = 27;
constexpr int kSpaceKey = ' ';
constexpr int kLeftKey = 0x40000050;
constexpr int kRightKey = 0x4000004F;
constexpr int kHomeKey = 0x4000004A;
constexpr int kBackspaceKey = 8;  // SDLK_BACKSPACE
constexpr int kTabKey = 9;        // SDLK_TAB
constexpr int kEndKey = 0x4000004D;
constexpr int kF1Key = 0x4000003A;
constexpr int kKeypadMinusKey = 0x40000056;
constexpr int kKeypadPlusKey = 0x40000057;
constexpr int kDeleteKey = 127;           // SDLK_DELETE
constexpr int kUpKey = 0x40000052;        // SDLK_UP
constexpr int kDownKey = 0x40000051;      // SDLK_DOWN
constexpr int kPageUpKey = 0x4000004B;    // SDLK_PAGEUP
constexpr int kPageDownKey = 0x4000004E;  // SDLK_PAGEDOWN
constexpr int kF5Key = 0x4000003E;        // SDLK_F5 .. SDLK_F8
constexpr int kF6Key = 0x4000003F;
constexpr int kF7Key = 0x40000040;
constexpr int kF8Key = 0x40000041;

struct InputEvent {
  // Click: the left button went down; Release: it went up; Drag: the pointer
  // moved while it was held; Wheel: the wheel turned.
  enum class TKind { Key, Click, Release, Drag, Wheel };
  TKind Kind = TKind::Key;
  int Key = 0;         // Key: the key code
  bool Shift = false;  // Key: a Shift key was held
  bool Ctrl = false;   // Key: a Ctrl key was held
  // Key: seconds from the key going down to the message step that took it
  // (the window system's own time stamp; 0 where there is none), so a key's
  // moment is known to the millisecond, not to the frame.
  double AgeSeconds = 0.0;
  bool Repeat = false; // Key: sent by the window system's auto-repeat of a held key
  int X = 0, Y = 0;    // Click, Release, Drag: window pixels from the top-left corner
  int Steps = 0;       // Wheel: notches, positive away from the user
};
constexpr int kF11Key = 0x40000044;     // SDLK_F11
constexpr int kReturnKey = 13;          // SDLK_RETURN
constexpr int kKeypadEnterKey = 0x40000058;  // SDLK_KP_ENTER
// Modifier bits of PushKeyDown, SDL's KMOD_LSHIFT, KMOD_LALT and KMOD_RALT.
constexpr int kLeftShift = 0x0001;
constexpr int kLeftCtrl = 0x0040;  // KMOD_LCTRL
constexpr int kLeftAlt = 0x0100;
constexpr int kRightAlt = 0x0200;

class EventPump {
 public:
  void ProcessMessages();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // An end asked for (Escape, a close request) is taken back: the program
  // asked the user first. The next one ends it again.
  void KeepRunning() { terminated_ = false; }
  const std::vector<InputEvent>& Inputs() const { return inputs_; }
  // The switches asked for since the last call (an even count cancels out).
  int TakeFullscreenToggles() {
    const int toggles = fullscreenToggles_;
    fullscreenToggles_ = 0;
    return toggles;
  }

 private:
  bool terminated_ = false;
  int fullscreenToggles_ = 0;
  std::vector<InputEvent> inputs_;
};

// Queue synthetic events as the window system would deliver them, for tests
// and for driving the program without a keyboard.
void PushKeyDown(int key, int modifiers = 0, bool repeat = false);
void PushClick(int x, int y);
void PushRelease(int x, int y);
// A move to (x, y) with the left button held.
void PushDrag(int x, int y);
void PushWheel(int steps);
void PushQuit();
void PushWindowClose();

}  // namespace moxa::platform
