// SDL's video start reads no compose table (the show takes no text), through
// XCOMPOSEFILE set for that call only: the caller's setting, or its absence,
// is what the environment holds afterwards. Each test runs in a process of
// its own, so each sees the first video start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window.h"

namespace moxa::platform {
namespace {

TEST(VideoStartTest, TheCallersComposeFileComesBackAfterTheVideoStart) {
  setenv("XCOMPOSEFILE", "/home/someone/.XCompose", 1);
  const DisplayMode mode = DesktopDisplayMode();
  EXPECT_GT(mode.Width, 0) << "the video started";
  const char* after = std::getenv("XCOMPOSEFILE");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(std::string(after), "/home/someone/.XCompose");
}

TEST(VideoStartTest, NoComposeFileIsLeftSetWhereTheCallerHadNone) {
  unsetenv("XCOMPOSEFILE");
  const DisplayMode mode = DesktopDisplayMode();
  EXPECT_GT(mode.Width, 0) << "the video started";
  EXPECT_EQ(std::getenv("XCOMPOSEFILE"), nullptr);
}

}  // namespace
}  // namespace moxa::platform
