// The window is made with the X visual of the configuration it was asked for,
// as the X server reports it (xwininfo), not one the window system prefers.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gr/device.h"
#include "gr/pixel_format.h"
#include "platform/app.h"
#include "platform/error.h"
#include "platform/window.h"
#include "tests/support/program_runner.h"

namespace moxa::gr {
namespace {

// The visual id xwininfo reports for the window named `caption`; 0 when none.
int ServerVisualOf(const std::string& caption) {
  std::istringstream lines(moxa::testing::RunTool({"xwininfo", "-name", caption}, {}));
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("Visual: ");
    if (at != std::string::npos) return std::stoi(line.substr(at + 8), nullptr, 16);
  }
  return 0;
}

// The ranked winner first, then window-capable formats of three other
// visuals: whichever is asked for is what the window gets.
TEST(WindowVisualTest, TheWindowHasTheVisualOfTheFormatItWasMadeFor) {
  TgrPixelFormats formats;
  formats.Enumerate();
  formats.RankBy({5, 2, 6, 0, 3, 7});
  ASSERT_GT(formats.Count(), 0) << platform::LastConfigListingProblem();
  std::vector<const TgrPixelFormat*> asked;
  std::set<int> visuals;
  for (int32_t i = 0; i < formats.Count() && asked.size() < 4; ++i) {
    const TgrPixelFormat& format = *formats.GetFormat(i);
    if (format.Descriptor.DrawToWindow && visuals.insert(format.Descriptor.VisualId).second) asked.push_back(&format);
  }
  ASSERT_EQ(asked.size(), 4u) << "the display offers too few visuals to choose between";
  for (const TgrPixelFormat* format : asked) {
    const std::string caption = "visual test " + std::to_string(format->Index);
    SCOPED_TRACE(caption + ", visual " + std::to_string(format->Descriptor.VisualId));
    auto window = platform::Window::Create(caption, 0, 0, 64, 48, AttributesOf(*format));
    // As the program does: making a GL window loads the driver, whose own
    // allocations must stay attributable to it under LeakSanitizer.
    platform::KeepGLDriverLoaded();
    EXPECT_EQ(ServerVisualOf(caption), format->Descriptor.VisualId);
    EXPECT_EQ(window->PixelFormat(), format->Index);
    EXPECT_EQ(window->ActualAttributes().VisualId, format->Descriptor.VisualId);
  }
}

TEST(WindowVisualTest, AVisualTheDisplayLacksIsRefused) {
  platform::GLAttributes attributes;
  attributes.PixelFormat = 1;
  attributes.VisualId = 0x7ffffff;
  attributes.Red = attributes.Green = attributes.Blue = 8;
  attributes.DoubleBuffer = true;
  EXPECT_THROW(platform::Window::Create("visual test missing", 0, 0, 64, 48, attributes), platform::Error);
}

}  // namespace
}  // namespace moxa::gr
