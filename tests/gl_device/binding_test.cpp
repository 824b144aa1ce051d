#include <gtest/gtest.h>

#include "gr/opengl.h"
#include "tests/support/gl_fixture.h"

namespace moxa::gr {
namespace {

class BindingGLTest : public testing::GLTest {};

TEST_F(BindingGLTest, InvalidEnumIsReportedOnceWithItsLabel) {
  GL.glEnable(0xFFFF);  // not a capability
  EXPECT_EQ(CheckGLError("TgrPrimitive.Action"), GL_INVALID_ENUM);
  EXPECT_EQ(CheckGLError("TgrPrimitive.Action"), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].first, "TgrPrimitive.Action");
  EXPECT_EQ(Messages()[0].second, "Invalid enum");
}

TEST_F(BindingGLTest, CoreAndExtensionEntriesResolveFromMesa) {
  EXPECT_NE(GL.glClear, nullptr);
  EXPECT_NE(GL.gluPerspective, nullptr);
  EXPECT_NE(GL.glActiveTextureARB, nullptr);
  EXPECT_NE(GL.glGenFramebuffers, nullptr);
  EXPECT_TRUE(HasGLExtension("GL_ARB_multitexture"));
  EXPECT_NE(LastPixelFormat(), 0);
}

// GLX's lookup answers non-null for any name it is asked; an entry point the
// context does not offer must still come back null, so callers' checks work.
TEST_F(BindingGLTest, AnEntryPointTheContextDoesNotOfferStaysNull) {
  EXPECT_EQ(LookUpExtensionProc("glNoSuchEntryPointEXT", "GL_EXT_no_such_extension"), nullptr);
  EXPECT_EQ(LookUpExtensionProc("glNoSuchEntryPointEXT", "GL_EXT_no_such_extension", 99), nullptr);
  EXPECT_NE(LookUpExtensionProc("glActiveTextureARB", "GL_ARB_multitexture"), nullptr);
}

}  // namespace
}  // namespace moxa::gr
