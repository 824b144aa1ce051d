#pragma once
// The rules the desktop targets' message steps share (EventPump, events.h):
// which key-down ends the program and which asks for a switch between window
// and fullscreen. A key-down is given as the program's key code, its modifier
// bits (kLeftShift .. kRightAlt, as PushKeyDown takes them) and whether the
// window system's auto-repeat sent it. A close request or a quit ends the
// program too; those are window-system events, told apart by each target.
namespace moxa::platform {

enum class KeyDownRule {
  Input,             // the program's input (EventPump::Inputs)
  EndProgram,        // Escape, held or not
  ToggleFullscreen,  // F11 or Alt+Enter (either Enter key), first press only
};

KeyDownRule RuleOfKeyDown(int key, int modifiers, bool repeat);

}  // namespace moxa::platform
