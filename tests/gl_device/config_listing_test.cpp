// The one-request listing of the framebuffer configurations against the GL
// library's own listing (one glXGetFBConfigAttrib per attribute) on Mesa under
// Xvfb, and the device's choice from it against a ranking of the GL
// library's listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr/device.h"
#include "gr/pixel_format.h"
#include "platform/framebuffer_configs.h"
#include "platform/linux/glx_server.h"
#include "tests/support/gl_fixture.h"

namespace moxa::gr {
namespace {

const std::vector<TgrFormatCriterion> kCriteria = {5, 2, 6, 0, 3, 7};

// Every field but SoftwareRenderer, in one line that a failure prints.
std::string Fields(const platform::FramebufferConfig& c) {
  auto n = [](int v) { return std::to_string(v) + " "; };
  return "id " + n(c.Id) + "visual " + n(c.VisualId) + "buffer " + n(c.BufferSize) + "rgba " + n(c.Red) + n(c.Green) +
         n(c.Blue) + n(c.Alpha) + "depth " + n(c.Depth) + "stencil " + n(c.Stencil) + "accum " + n(c.AccumRed) +
         n(c.AccumGreen) + n(c.AccumBlue) + n(c.AccumAlpha) + "samples " + n(c.Samples) + "flags " +
         n(c.DoubleBuffer) + n(c.Stereo) + n(c.Rgba) + n(c.ColorIndex) + n(c.DrawToWindow) + n(c.DrawToPixmap) +
         n(c.DrawToPbuffer) + n(c.SlowCaveat);
}

TEST(ConfigListingTest, OneRequestListsWhatTheGLLibraryListsRecordForRecord) {
  const std::vector<platform::FramebufferConfig> reference = platform::ListFramebufferConfigsThroughGLLibrary();
  const std::vector<platform::FramebufferConfig> listed = platform::ListFramebufferConfigs();
  ASSERT_FALSE(reference.empty()) << platform::LastConfigListingProblem();
  ASSERT_EQ(listed.size(), reference.size());
  bool someSlow = false, someWindowless = false;
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(Fields(listed[i]), Fields(reference[i])) << "record " << i;
    EXPECT_FALSE(listed[i].SoftwareRenderer);
    someSlow = someSlow || reference[i].SlowCaveat;
    someWindowless = someWindowless || !reference[i].DrawToWindow;
  }
  // The comparison covers the fields that vary: llvmpipe lists slow (accumulation) configurations and ones without a visual.
  EXPECT_TRUE(someSlow);
  EXPECT_TRUE(someWindowless);
  // llvmpipe says it is not accelerated, on a display of its own as through the window's.
  EXPECT_TRUE(reference.front().SoftwareRenderer);
  EXPECT_TRUE(platform::RendererIsSoftware(nullptr));
}

// Xvfb's GLX is Mesa's and says so the way GLVND asks, without the GL library.
TEST(ConfigListingTest, TheServerNamesMesaAsItsGLXVendor) {
  EXPECT_EQ(platform::GLXServerVendorNames(), "mesa");
}

class ConfigChoiceTest : public testing::GLTest {};

// The device lists in one request and asks the renderer only once the
// context exists: its ranked list ends as the GL library's listing ranked
// by the same rule, record for record, winner first.
TEST_F(ConfigChoiceTest, TheDeviceRanksAsTheGLLibrarysListingRanks) {
  TgrPixelFormats reference;
  reference.Enumerate(platform::ListFramebufferConfigsThroughGLLibrary);
  reference.RankBy(kCriteria);
  TgrOpengl device;
  device.ChoosePixelFormat(kCriteria);
  ASSERT_TRUE(device.CreateContext(Window(), kCriteria));
  ASSERT_EQ(device.PixelFormats.Count(), reference.Count());
  for (int32_t i = 0; i < reference.Count(); ++i) {
    const TgrPixelFormat& got = *device.PixelFormats.GetFormat(i);
    const TgrPixelFormat& want = *reference.GetFormat(i);
    ASSERT_EQ(got.Index, want.Index) << "rank " << i;
    EXPECT_EQ(Fields(got.Descriptor), Fields(want.Descriptor)) << "rank " << i;
    EXPECT_EQ(got.Descriptor.SoftwareRenderer, want.Descriptor.SoftwareRenderer) << "rank " << i;
    EXPECT_EQ(got.Accelerated, want.Accelerated) << "rank " << i;
  }
}

}  // namespace
}  // namespace moxa::gr
