// The message step's reading of the keys that switch between window and
// fullscreen, through SDL's real event queue.
#include "platform/events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/app.h"

namespace moxa::platform {
namespace {

// Each case queues its keys, runs one message step, then reads the switch count and the end flag.
// One F11 press with two repeats counts 1, while two presses in the same step add up to 2.
TEST(EventPumpTest, F11AndAltEnterAskForOneFullscreenSwitchPerPress) {
  struct Case {
    std::string name;
    // A call rather than ready events, so the keys are queued only once the case's own app and
    // pump exist.
    std::function<void()> push;
    int toggles;
    bool terminated;
  };
  const std::vector<Case> cases = {
      {"F11", [] { PushKeyDown(kF11Key); }, 1, false},
      {"left Alt + Return", [] { PushKeyDown(kReturnKey, kLeftAlt); }, 1, false},
      {"right Alt + keypad Enter", [] { PushKeyDown(kKeypadEnterKey, kRightAlt); }, 1, false},
      {"Return alone", [] { PushKeyDown(kReturnKey); }, 0, false},
      {"Alt + another key", [] { PushKeyDown('a', kLeftAlt); }, 0, false},
      {"F11 held down (repeats)", [] { PushKeyDown(kF11Key); PushKeyDown(kF11Key, 0, true); PushKeyDown(kF11Key, 0, true); }, 1, false},
      {"F11 twice", [] { PushKeyDown(kF11Key); PushKeyDown(kF11Key); }, 2, false},
      {"Escape", [] { PushKeyDown(kEscapeKey); }, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so no count or end flag carries over; declared first, the app outlives
    // the pump.
    Application app;
    EventPump pump;
    c.push();
    pump.ProcessMessages();
    EXPECT_EQ(pump.TakeFullscreenToggles(), c.toggles);
    EXPECT_EQ(pump.TakeFullscreenToggles(), 0);  // taken once
    EXPECT_EQ(pump.Terminated(), c.terminated);
  }
}

}  // namespace
}  // namespace moxa::platform
