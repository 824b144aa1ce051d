// The end and fullscreen rules both desktop message steps apply to a
// key-down, apart from any window system.
#include "platform/event_rules.h"

#include <gtest/gtest.h>

#include "platform/events.h"

namespace moxa::platform {
namespace {

TEST(EventRulesTest, EscapeEndsF11AndAltEnterSwitchOnceEverythingElseIsInput) {
  struct Case {
    int key;
    int modifiers;
    bool repeat;
    KeyDownRule rule;
  };
  const Case cases[] = {
      {kEscapeKey, 0, false, KeyDownRule::EndProgram},
      {kEscapeKey, 0, true, KeyDownRule::EndProgram},  // a held Escape ends it too
      {kEscapeKey, kLeftAlt, false, KeyDownRule::EndProgram},
      {kF11Key, 0, false, KeyDownRule::ToggleFullscreen},
      {kF11Key, kLeftShift, false, KeyDownRule::ToggleFullscreen},
      {kF11Key, 0, true, KeyDownRule::Input},  // one switch per press
      {kReturnKey, kLeftAlt, false, KeyDownRule::ToggleFullscreen},
      {kReturnKey, kRightAlt, false, KeyDownRule::ToggleFullscreen},
      {kKeypadEnterKey, kLeftAlt, false, KeyDownRule::ToggleFullscreen},
      {kReturnKey, kLeftAlt, true, KeyDownRule::Input},
      {kReturnKey, 0, false, KeyDownRule::Input},
      {kReturnKey, kLeftCtrl | kLeftShift, false, KeyDownRule::Input},
      {kKeypadEnterKey, 0, false, KeyDownRule::Input},
      {kSpaceKey, kLeftAlt, false, KeyDownRule::Input},  // Alt alone switches nothing
      {kF1Key, 0, false, KeyDownRule::Input},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RuleOfKeyDown(c.key, c.modifiers, c.repeat), c.rule)
        << "key " << c.key << " modifiers " << c.modifiers << " repeat " << c.repeat;
}

}  // namespace
}  // namespace moxa::platform
