// Under Wine: key and wheel messages through the message step, as the window
// procedure hands them over (windows::QueueKeyMessage, QueueWheelMessage).
// A posted message carries the time it was posted (GetMessageTime), so a key
// that waited in the queue has that wait as its age; the keyboard state is
// set with SetKeyboardState, as Windows holds it for AltGr. (Nothing here on
// other systems: the rules themselves are tested in input_rules_test.cpp.)
#if defined(_WIN32)
#include "platform/windows/win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/counter.h"
#include "platform/events.h"
#include "platform/windows/event_queue.h"

namespace moxa::platform {
namespace {

LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      windows::QueueKeyMessage(wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      windows::QueueWheelMessage(wParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// A hidden window of this thread whose messages the message step dispatches.
class MessageWindow {
 public:
  MessageWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = TestWindowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "MoxaMessageTest";
    RegisterClassA(&windowClass);
    window_ = CreateWindowA("MoxaMessageTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  }
  ~MessageWindow() { DestroyWindow(window_); }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// The thread's keyboard state with just these keys down.
void HoldKeys(const std::vector<int>& keys) {
  BYTE state[256] = {};
  for (const int key : keys) state[key] = 0x80;
  ASSERT_TRUE(SetKeyboardState(state));
}

double Seconds(int64_t ticks) { return static_cast<double>(ticks) / SystemCounter().Frequency(); }

TEST(WindowMessagesTest, AKeyThatWaitedInTheQueueIsAsOldAsItsWait) {
  MessageWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  HoldKeys({});
  EventPump pump;
  pump.ProcessMessages();
  const int64_t posted = SystemCounter().Reading();
  ASSERT_TRUE(PostMessageA(window.Handle(), WM_KEYDOWN, VK_RETURN, 1));
  Sleep(250);
  pump.ProcessMessages();
  const int64_t taken = SystemCounter().Reading();
  ASSERT_EQ(pump.Inputs().size(), 1u);
  const InputEvent& key = pump.Inputs()[0];
  EXPECT_EQ(key.Key, kReturnKey);
  // Between the wait and the whole time from posting to the step's end; a
  // millisecond either way for GetTickCount's steps, which Wine keeps to 1 ms.
  EXPECT_GE(key.AgeSeconds, 0.250 - 0.001);
  EXPECT_LE(key.AgeSeconds, Seconds(taken - posted) + 0.001);
}

TEST(WindowMessagesTest, AltGrIsNotCtrlButLeftCtrlIs) {
  struct Case {
    std::string name;
    std::vector<int> held;
    bool ctrl;
  };
  const std::vector<Case> cases = {
      {"Ctrl", {VK_CONTROL, VK_LCONTROL}, true},
      {"AltGr (left Ctrl and right Alt)", {VK_CONTROL, VK_LCONTROL, VK_MENU, VK_RMENU}, false},
  };
  MessageWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoldKeys(c.held);
    EventPump pump;
    ASSERT_TRUE(PostMessageA(window.Handle(), WM_KEYDOWN, 'S', 1));
    pump.ProcessMessages();
    ASSERT_EQ(pump.Inputs().size(), 1u);
    EXPECT_EQ(pump.Inputs()[0].Key, 's');
    EXPECT_EQ(pump.Inputs()[0].Ctrl, c.ctrl);
  }
  HoldKeys({});
}

TEST(WindowMessagesTest, WheelDeltasBelowANotchAddUp) {
  MessageWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  EventPump pump;
  int steps = 0;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(PostMessageA(window.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 40), 0));
    pump.ProcessMessages();
    for (const InputEvent& input : pump.Inputs())
      if (input.Kind == InputEvent::TKind::Wheel) steps += input.Steps;
  }
  EXPECT_EQ(steps, 2);
}

}  // namespace
}  // namespace moxa::platform
#endif
