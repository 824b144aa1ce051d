// The rules of the Windows layer's key and wheel messages, without Windows:
// AltGr's left Ctrl is no Ctrl, a key's message time lands on the counter
// where the key went down, and small wheel deltas add up to notches.
#include "platform/windows/input_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events.h"

namespace moxa::platform::windows {
namespace {

TEST(InputRulesTest, CtrlWhileRightAltIsDownIsNotCtrl) {
  struct Case {
    std::string name;
    HeldKeys held;
    int modifiers;
  };
  const std::vector<Case> cases = {
      {"no modifier", {}, 0},
      {"Ctrl", {false, true, false, false}, kLeftCtrl},
      {"Ctrl+Shift", {true, true, false, false}, kLeftCtrl | kLeftShift},
      // What Windows sends for AltGr: left Ctrl and right Alt, in a WM_KEYDOWN.
      {"AltGr", {false, true, true, false}, 0},
      {"AltGr+Shift", {true, true, true, false}, kLeftShift},
      {"left Alt (WM_SYSKEYDOWN)", {false, false, false, true}, kLeftAlt},
      {"right Alt on a layout without AltGr", {false, false, true, true}, kRightAlt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ModifiersOf(c.held), c.modifiers);
  }
}

TEST(InputRulesTest, AMessagesTimeLandsOnTheCounterWhereTheKeyWentDown) {
  struct Case {
    std::string name;
    uint32_t messageTime, tickNow;
    int64_t frequency;
    int64_t ticksBeforeNow;  // how far before the counter's reading now the key went down
  };
  const int64_t counterNow = 987654321012;
  const std::vector<Case> cases = {
      {"read at once", 5000, 5000, 10000000, 0},
      {"a frame later", 5000, 5017, 10000000, 170000},
      {"a long stall", 5000, 9000, 10000000, 40000000},
      {"another counter rate", 5000, 5250, 3579545, 3579545 / 4},
      {"GetTickCount wrapped between them", 0xFFFFFF00u, 0x10u, 1000000, 272000},
      // Not on GetTickCount's clock: no moment before now can be told.
      {"a time later than now", 5010, 5000, 10000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CounterMomentOf(c.messageTime, c.tickNow, counterNow, c.frequency), counterNow - c.ticksBeforeNow);
  }
}

TEST(InputRulesTest, SmallWheelStepsAddUpToNotches) {
  struct Case {
    std::string name;
    std::vector<int> deltas;
    std::vector<int> notches;  // after each delta
  };
  const std::vector<Case> cases = {
      {"a mouse's notches", {120, 120, -120}, {1, 1, -1}},
      {"two notches at once", {240}, {2}},
      {"a touchpad's thirds", {40, 40, 40, 40, 40, 40}, {0, 0, 1, 0, 0, 1}},
      {"uneven steps toward the user", {-50, -50, -50, -50, -50}, {0, 0, -1, 0, -1}},
      {"a remainder carried past a notch", {100, 100, 100}, {0, 1, 1}},
      {"a turn back drops the other way's remainder", {100, -40, -40, -40}, {0, 0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WheelNotches wheel;
    std::vector<int> got;
    for (const int delta : c.deltas) got.push_back(wheel.Add(delta));
    EXPECT_EQ(got, c.notches);
  }
}

}  // namespace
}  // namespace moxa::platform::windows
