#include "platform/event_rules.h"

#include "platform/events.h"

namespace moxa::platform {

KeyDownRule RuleOfKeyDown(int key, int modifiers, bool repeat) {
  if (key == kEscapeKey) return KeyDownRule::EndProgram;
  // A held switch key would flip the window back and forth: its repeats are
  // passed on as input instead.
  if (repeat) return KeyDownRule::Input;
  if (key == kF11Key) return KeyDownRule::ToggleFullscreen;
  const bool enter = key == kReturnKey || key == kKeypadEnterKey;
  if (enter && (modifiers & (kLeftAlt | kRightAlt)) != 0) return KeyDownRule::ToggleFullscreen;
  return KeyDownRule::Input;
}

}  // namespace moxa::platform
