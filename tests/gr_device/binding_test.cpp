/*
 * Checks how the GL binding reports errors, reads extension strings, resolves extension entry
 * points and loads and unloads the GL and GLU libraries, without a real driver. A test sets the
 * answers it wants in Fake(), calls the binding, and then looks at the GL table, the recorded
 * Calls() or the messages caught by the fixture. The GL table, the extension flags and the last
 * error are shared by the whole process, so tests set what they depend on first. The library tests
 * go one level lower and replace the functions that open, search and close a library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gr/opengl.h"
#include "platform/message_box.h"
#include "tests/gr_device/gl_recorder.h"

namespace moxa::gr {
namespace {

using testing::Calls;
using testing::Fake;

// Catches the message boxes the binding would show, so a test can check caption and text without a
// window.
class BindingTest : public testing::RecordingGLTest {
 protected:
  void SetUp() override {
    RecordingGLTest::SetUp();
    // The sink captures this, so the previous one has to be put back in TearDown before the
    // fixture is destroyed.
    previous_ = platform::SetMessageSink([this](std::string_view caption, std::string_view text) {
      messages_.emplace_back(std::string(caption), std::string(text));
    });
  }
  void TearDown() override {
    platform::SetMessageSink(std::move(previous_));
    RecordingGLTest::TearDown();
  }
  int ProcLookups() const {
    // The zero position makes rfind match at the start of the call text only.
    return static_cast<int>(std::count_if(Calls().begin(), Calls().end(), [](const std::string& c) {
      return c.rfind("GetProcAddress(", 0) == 0;
    }));
  }

  std::vector<std::pair<std::string, std::string>> messages_;
  platform::MessageSink previous_;
};

// One code is queued per round. The code comes back as the result, its text is kept, and a message
// is shown with the label as its caption.
TEST_F(BindingTest, CheckGLErrorNamesEachKnownCodeAndShowsItUnderTheLabel) {
  const std::vector<std::pair<GLenum, std::string>> cases = {
      {GL_INVALID_ENUM, "Invalid enum"},         {GL_INVALID_VALUE, "Invalid value"},
      {GL_INVALID_OPERATION, "Invalid operation"}, {GL_STACK_OVERFLOW, "Stack overflow"},
      {GL_STACK_UNDERFLOW, "Stack underflow"},   {GL_OUT_OF_MEMORY, "Out of memory"},
  };
  for (const auto& [code, text] : cases) {
    // Without this the size check would count the messages of earlier rounds too.
    messages_.clear();
    Fake().errors = {code};
    EXPECT_EQ(CheckGLError("TgrPrimitive.Action"), static_cast<int32_t>(code));
    EXPECT_EQ(LastGLErrorText(), text);
    ASSERT_EQ(messages_.size(), 1u) << text;
    EXPECT_EQ(messages_[0].first, "TgrPrimitive.Action");
    EXPECT_EQ(messages_[0].second, text);
  }
}

TEST_F(BindingTest, NoErrorShowsNothingAndAnUnknownCodeKeepsThePreviousText) {
  EXPECT_EQ(CheckGLError("TgrTexture.Action_1"), 0);
  EXPECT_EQ(LastGLErrorText(), "No error");
  EXPECT_TRUE(messages_.empty());

  // Two codes for two calls. The first leaves "Invalid value" as the text; the second has no text
  // of its own, so its message repeats the old one, while the result and LastGLError carry the new
  // code.
  Fake().errors = {GL_INVALID_VALUE, 0x0506 /* invalid framebuffer operation */};
  CheckGLError("first");
  EXPECT_EQ(CheckGLError("hej"), 0x0506);
  EXPECT_EQ(LastGLError(), 0x0506);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], std::make_pair(std::string("hej"), std::string("Invalid value")));
}

// GL_EXT_texture counts as present because it is contained in GL_EXT_texture3D, while
// GL_EXT_texture_object is contained in nothing offered. The flags therefore tell less than the
// whole-name matching used for entry points and swap control.
TEST_F(BindingTest, ExtensionFlagsAreSubstringMatches) {
  Fake().glExtensions = "GL_ARB_vertex_buffer_object GL_EXT_texture3D GL_NV_fog_distance";
  Fake().gluExtensions = "GLU_EXT_nurbs_tessellator";
  ReadGLCapabilities();
  const std::map<std::string, bool> expected = {
      {"GL_EXT_texture3D", true},       {"GL_EXT_texture", true},
      {"GL_NV_fog_distance", true},     {"GL_ARB_multitexture", false},
      {"GL_EXT_texture_object", false}, {"GLU_EXT_nurbs_tessellator", true},
      {"GLU_EXT_TEXTURE", false},       {"GL_ARB_vertex_buffer_object", false /* not listed */},
  };
  // HasGLExtension also answers false for a name it keeps no flag for, even when the driver offers
  // it, as with GL_ARB_vertex_buffer_object here.
  for (const auto& [name, on] : expected) EXPECT_EQ(HasGLExtension(name), on) << name;
}

// The flag is asked for by its WGL name on both window systems; any of three GLX names, or the WGL
// one, turns it on.
TEST_F(BindingTest, SwapControlIsAnsweredFromTheWindowSystemExtensions) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"GLX_ARB_create_context GLX_MESA_swap_control", true},
      {"GLX_EXT_swap_control", true},
      {"GLX_SGI_swap_control GLX_ARB_multisample", true},
      {"GLX_ARB_create_context", false},
      // Whole names only: these name other extensions that start alike.
      {"GLX_EXT_swap_control_tear", false},
      {"GLX_ARB_create_context GLX_MESA_swap_control_x GLX_SGI_swap_controls", false},
      {"GLX_EXT_swap_control_tear GLX_EXT_swap_control", true},
      // Windows: the window system's string is WGL's.
      {"WGL_ARB_extensions_string WGL_EXT_swap_control", true},
      {"WGL_ARB_extensions_string WGL_ARB_pixel_format", false},
  };
  Fake().glExtensions = "WGL_EXT_swap_control";  // never read from the GL string
  for (const auto& [glx, on] : cases) {
    Fake().windowSystemExtensions = glx;
    // Flags are read anew in each round, and a round without the extension must clear what an
    // earlier one set: the third case leaves it on and the fourth expects it off.
    ReadGLCapabilities();
    EXPECT_EQ(HasGLExtension("WGL_EXT_swap_control"), on) << glx;
  }
}

TEST_F(BindingTest, GLUFlagsStayOffWithoutGluGetString) {
  // With the entry point null, reading the capabilities must not call it. The string is filled in
  // all the same, so the flag would come on if it were read some other way.
  GL.gluGetString = nullptr;
  Fake().gluExtensions = "GLU_EXT_TEXTURE";
  ReadGLCapabilities();
  EXPECT_FALSE(HasGLExtension("GLU_EXT_TEXTURE"));
}

// Loaded entry points are tied to the pixel format number, not to the window or the context.
TEST_F(BindingTest, MakeCurrentReloadsExtensionsOnlyForANewPixelFormat) {
  // No objects live at these addresses, so the test relies on the pointers only being passed on or
  // compared.
  auto* first = reinterpret_cast<platform::Window*>(0x10);
  auto* second = reinterpret_cast<platform::Window*>(0x20);
  auto* context = reinterpret_cast<platform::GLContext>(0x30);

  Fake().glExtensions = "GL_ARB_multitexture";
  Fake().pixelFormat = 4;
  MakeCurrent(first, context);
  // One full load is measured here and used as the unit below, so the test still holds when entry
  // points are added to the table.
  const int perLoad = ProcLookups();
  EXPECT_GT(perLoad, 0);
  EXPECT_NE(GL.glActiveTextureARB, nullptr);
  EXPECT_EQ(LastPixelFormat(), 4);

  MakeCurrent(second, context);  // same format number on another window
  EXPECT_EQ(ProcLookups(), perLoad);

  Fake().pixelFormat = 7;
  MakeCurrent(second, context);
  // The change from format 4 to 7 brings exactly one more full load.
  EXPECT_EQ(ProcLookups(), 2 * perLoad);
  EXPECT_EQ(LastPixelFormat(), 7);

  // The number is forgotten together with the pointers. If 7 stayed, a later MakeCurrent with
  // format 7 would count as loaded and leave the pointers null.
  ClearExtensionProcs();
  EXPECT_EQ(GL.glActiveTextureARB, nullptr);
  EXPECT_EQ(LastPixelFormat(), 0);
}

// The recorder's lookup, like GLX's, answers non-null for any name: only the
// context's extension string (or its version) decides.
TEST_F(BindingTest, ExtensionEntriesResolveOnlyWhenTheContextOffersThem) {
  // The first two fields are what the context reports, the rest is which groups of entry points
  // must then resolve.
  struct Case {
    const char* extensions;
    const char* version;
    bool multitexture, pointParameters, framebuffers;
  };
  // Framebuffer entries have two ways in: the extension, even at version 1.1, or a version from
  // 3.0 on, read from the front of a string that may go on with other text. A null version must be
  // tolerated and offers nothing.
  const Case cases[] = {
      {"GL_ARB_multitexture GL_EXT_point_parameters", "1.4 Mesa", true, true, false},
      {"GL_ARB_multitexture_plus GL_EXT_point_parameters_x", "2.1", false, false, false},  // whole names only
      {"GL_EXT_texture3D GL_ARB_framebuffer_object", "1.1", false, false, true},
      {"", "3.0 Mesa 22.3.6", false, false, true},  // framebuffer objects are core from 3.0
      {"", nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extensions);
    Fake().glExtensions = c.extensions;
    const char* version = c.version;
    // A lambda without captures can reach only static storage. The value is assigned on a line of
    // its own because the initializer of a static runs once, not in each round.
    static const char* currentVersion = nullptr;
    currentVersion = version;
    GL.glGetString = [](GLenum name) -> const GLubyte* {
      if (name == GL_VERSION) return reinterpret_cast<const GLubyte*>(currentVersion);
      return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(Fake().glExtensions.c_str()) : nullptr;
    };
    // Loads over the pointers of the round before, so entries the new context does not offer must
    // go back to null: the second case has to undo the first.
    LoadExtensionProcs();
    EXPECT_EQ(GL.glActiveTextureARB != nullptr, c.multitexture);
    EXPECT_EQ(GL.glMultiTexCoord2fvARB != nullptr, c.multitexture);
    EXPECT_EQ(GL.glPointParameterfEXT != nullptr, c.pointParameters);
    EXPECT_EQ(GL.glGenFramebuffers != nullptr, c.framebuffers);
    // No case offers the extension for this entry, so it stays null although the recorder would
    // have found the name.
    EXPECT_EQ(GL.glLockArraysEXT, nullptr);
    EXPECT_EQ(LookUpExtensionProc("glNoSuchEntryPointEXT", "GL_EXT_no_such_extension"), nullptr);
  }
}

// Releasing makes a null window and context current. Deleting a null context does not reach the
// window system, so three calls leave two records.
TEST_F(BindingTest, ReleaseAndDeleteGoToTheWindowSystem) {
  ReleaseCurrent();
  DeleteContext(nullptr);
  DeleteContext(reinterpret_cast<platform::GLContext>(0x30));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"MakeCurrent(null,null)", "DeleteContext"}));
}

// Libraries are counted: every open must be matched by a close.
struct LibraryCount {
  // The count is opens minus closes, so 0 means that nothing is left open. It is static so that
  // the plain function pointers in GLLibraries can reach it.
  static int& Open() {
    static int count = 0;
    return count;
  }
  static bool& FailGLU() {
    static bool fail = false;
    return fail;
  }
};

// Replaces the library functions after the base SetUp. Opening succeeds unless the GLU failure is
// switched on, and each symbol is found except glFogi, which stands for an entry point the program
// can start without.
class LibraryLoadingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    LibraryCount::Open() = 0;
    LibraryCount::FailGLU() = false;
    GLLibraries.Open = [](const char* name) -> void* {
      // A refused open is not counted, as there is nothing to close for it.
      if (LibraryCount::FailGLU() && std::string(name) == kGLULibraryName) return nullptr;
      ++LibraryCount::Open();
      return reinterpret_cast<void*>(0x1000);
    };
    GLLibraries.Symbol = [](void*, const char* name) -> void* {
      return std::string(name) == "glFogi" ? nullptr : reinterpret_cast<void*>(0x2000);
    };
    GLLibraries.Close = [](void*) { --LibraryCount::Open(); };
  }
  void TearDown() override {
    // Unloading comes first, while the counting Close is still installed.
    UnloadGLLibraries();
    BindingTest::TearDown();
  }
};

TEST_F(LibraryLoadingTest, LoadingTwiceKeepsOneCopyOfEachLibrary) {
  EXPECT_TRUE(LoadGLLibraries());
  EXPECT_TRUE(LoadGLLibraries());
  // The two are GL and GLU. After the second load the count is still 2, so a single unload brings
  // it to 0.
  EXPECT_EQ(LibraryCount::Open(), 2);
  EXPECT_TRUE(GLLibrariesLoaded());
  EXPECT_NE(GL.glClear, nullptr);
  EXPECT_NE(GL.gluPerspective, nullptr);
  EXPECT_EQ(GL.glFogi, nullptr);  // a missing entry point stays null
  UnloadGLLibraries();
  EXPECT_EQ(LibraryCount::Open(), 0);
  EXPECT_EQ(GL.glClear, nullptr);
}

TEST_F(LibraryLoadingTest, AMissingLibraryReleasesTheOtherAndLeavesEveryPointerNull) {
  // GL itself still opens, so a count of 0 afterwards shows that it was closed again. Its pointers
  // must be cleared too, or they would lead into an unloaded library.
  LibraryCount::FailGLU() = true;
  // This text is the reason given after the colon in the problem message.
  GLLibraries.LastError = [] { return "libGLU.so.1: cannot open shared object file: No such file or directory"; };
  EXPECT_FALSE(LoadGLLibraries());
  EXPECT_EQ(LibraryCount::Open(), 0);
  EXPECT_FALSE(GLLibrariesLoaded());
  EXPECT_EQ(GL.glClear, nullptr);
  EXPECT_EQ(GL.gluPerspective, nullptr);
  EXPECT_EQ(GLLibraryProblem(),
            "cannot load libGLU.so.1 (the GLU library): libGLU.so.1: cannot open shared object file: No such file or "
            "directory");
}

// A library that opens but is not what it claims (a stub without the entry
// points nothing starts without) is refused like a missing one.
TEST_F(LibraryLoadingTest, ALibraryWithoutTheRequiredEntryPointsIsRefused) {
  // Here glFogi resolves and gluPerspective does not. Both libraries open, and the missing name
  // alone makes the load fail, close them and clear the table.
  GLLibraries.Symbol = [](void*, const char* name) -> void* {
    return std::string(name) == "gluPerspective" ? nullptr : reinterpret_cast<void*>(0x2000);
  };
  EXPECT_FALSE(LoadGLLibraries());
  EXPECT_EQ(LibraryCount::Open(), 0);
  EXPECT_EQ(GL.glClear, nullptr);
  EXPECT_EQ(GLLibraryProblem(), "libGLU.so.1 lacks gluPerspective");
  // A second try must fail as well: the refused load may not leave anything behind that passes for
  // a loaded library.
  EXPECT_TRUE(LoadGLLibraries() == false);
}

}  // namespace
}  // namespace moxa::gr
