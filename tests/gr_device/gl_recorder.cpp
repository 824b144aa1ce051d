/*
 * Fills the binding's tables with fakes that log their calls as text and take their answers from
 * one shared state object. The fakes are captureless lambdas stored as function pointers, so the
 * log and the state live in function-local statics instead of in the fixture. SetUp saves the real
 * tables, resets log and state, then installs the fakes; a test changes the state or single
 * entries after that. A second copy of the GL fakes backs the fake library loader, so that loading
 * the libraries again finds fakes too.
 */
#include "tests/gr_device/gl_recorder.h"

#include <cstdio>
#include <cstring>

namespace moxa::gr::testing {
namespace {

// Lowercase without leading zeros, so GL_BLEND (0x0BE2) becomes "0xbe2"; expected strings in tests
// must match this form. The buffer holds "0x", eight digits and the terminator of a 32-bit value
// with room to spare.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// The fakes by entry-point name, so that LoadGLLibraries brings them back.
TGLTable& FakeTable() {
  static TGLTable table;
  return table;
}

// Looks a name up by comparing it with each entry of the two lists in turn and returns that
// entry's fake. An unknown name gives null, and so does a listed entry whose fake is null, just as
// if the library lacked it. The library handle is ignored.
void* FakeSymbol(void*, const char* name) {
#define MOXA_FIND(entry) \
  if (std::strcmp(name, #entry) == 0) return reinterpret_cast<void*>(FakeTable().entry);
  MOXA_GL_CORE_ENTRIES(MOXA_FIND)
  MOXA_GLU_ENTRIES(MOXA_FIND)
#undef MOXA_FIND
  return nullptr;
}

void InstallGL() {
  // Starts from a fresh table, so no real entry point stays reachable through an entry that isn't
  // faked below.
  GL = TGLTable{};
  // Hands out the queued codes first in, first out: with {0x500, 0x501} queued, three calls return
  // 0x500, 0x501 and 0. The cast gives both returns the same type, which the lambda's deduced
  // return type requires.
  GL.glGetError = [] {
    if (Fake().errors.empty()) return GLenum(GL_NO_ERROR);
    const GLenum code = Fake().errors.front();
    Fake().errors.erase(Fake().errors.begin());
    return code;
  };
  // The pointer refers to the string inside Fake(), so it is good only until a test changes that
  // string.
  GL.glGetString = [](GLenum name) {
    return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(Fake().glExtensions.c_str())
                                 : nullptr;
  };
  GL.gluGetString = [](GLenum name) {
    return name == GLU_EXTENSIONS ? reinterpret_cast<const GLubyte*>(Fake().gluExtensions.c_str())
                                  : nullptr;
  };
  GL.glEnable = [](GLenum cap) { Record("glEnable(" + Hex(cap) + ")"); };
  GL.glDisable = [](GLenum cap) { Record("glDisable(" + Hex(cap) + ")"); };
  GL.glDepthMask = [](GLboolean on) { Record("glDepthMask(" + std::to_string(on) + ")"); };
  GL.glDepthFunc = [](GLenum func) { Record("glDepthFunc(" + Hex(func) + ")"); };
  // std::to_string prints floating-point values with six decimals, so a range of 0 to 1 is logged
  // as "glDepthRange(0.000000,1.000000)".
  GL.glDepthRange = [](GLclampd n, GLclampd f) {
    Record("glDepthRange(" + std::to_string(n) + "," + std::to_string(f) + ")");
  };
  GL.glViewport = [](GLint x, GLint y, GLsizei w, GLsizei h) {
    Record("glViewport(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
           "," + std::to_string(h) + ")");
  };
  GL.glMatrixMode = [](GLenum mode) { Record("glMatrixMode(" + Hex(mode) + ")"); };
  GL.glLoadIdentity = [] { Record("glLoadIdentity"); };
  GL.gluPerspective = [](GLdouble fov, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    Record("gluPerspective(" + std::to_string(fov) + "," + std::to_string(aspect) + "," +
           std::to_string(zNear) + "," + std::to_string(zFar) + ")");
  };
  GL.glOrtho = [](GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Record("glOrtho(" + std::to_string(l) + "," + std::to_string(r) + "," + std::to_string(b) +
           "," + std::to_string(t) + "," + std::to_string(n) + "," + std::to_string(f) + ")");
  };
  GL.glScissor = [](GLint x, GLint y, GLsizei w, GLsizei h) {
    Record("glScissor(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
           "," + std::to_string(h) + ")");
  };
  GL.glClear = [](GLbitfield mask) { Record("glClear(" + Hex(mask) + ")"); };
  GL.glClearColor = [](GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    Record("glClearColor(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
           std::to_string(a) + ")");
  };
  GL.glColorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    // The four flags are joined without commas: masking off alpha alone logs "glColorMask(1110)".
    Record("glColorMask(" + std::to_string(r) + std::to_string(g) + std::to_string(b) + std::to_string(a) + ")");
  };
  GL.glPushAttrib = [](GLbitfield mask) { Record("glPushAttrib(" + Hex(mask) + ")"); };
  GL.glPopAttrib = [] { Record("glPopAttrib"); };
  // A state query: answered, not recorded.
  GL.glGetIntegerv = [](GLenum name, GLint* value) {
    // For other names the caller's variable is left untouched, so it keeps whatever it was
    // initialised with.
    if (name == GL_DOUBLEBUFFER) *value = Fake().doubleBuffer;
  };
  GL.glFlush = [] { Record("glFlush"); };
  GL.glFinish = [] { Record("glFinish"); };
  // Must follow the assignments above, since it copies the table as it stands. Entries a test
  // overrides later in GL don't reach this copy, and a reload would bring back the fakes set here.
  FakeTable() = GL;
  // Opening succeeds for whatever library name is given; the address serves merely as a non-null
  // handle.
  GLLibraries.Open = [](const char*) { return reinterpret_cast<void*>(&FakeTable); };
  GLLibraries.Symbol = &FakeSymbol;
  GLLibraries.Close = [](void*) {};
}

void InstallWindowSystem() {
  GLWindowSystem.GetPixelFormat = [](platform::Window*) { return Fake().pixelFormat; };
  GLWindowSystem.CreateContext = [](platform::Window*) {
    Record("CreateContext");
    // Null unless the test has set a context, so context creation fails by default.
    return Fake().contextToCreate;
  };
  GLWindowSystem.MakeCurrent = [](platform::Window* window, platform::GLContext context) {
    // Logs whether each argument is null, not its address, which would differ from run to run.
    Record(std::string("MakeCurrent(") + (window ? "window" : "null") + "," +
           (context ? "context" : "null") + ")");
    return true;
  };
  GLWindowSystem.DeleteContext = [](platform::GLContext) {
    Record("DeleteContext");
    return true;
  };
  GLWindowSystem.SwapBuffers = [](platform::Window*) {
    Record("SwapBuffers");
    return true;
  };
  GLWindowSystem.SetSwapInterval = [](int interval) {
    Record("SetSwapInterval(" + std::to_string(interval) + ")");
    return Fake().swapIntervalAccepted;
  };
  GLWindowSystem.GetProcAddress = [](const char* name) -> void* {
    Record(std::string("GetProcAddress(") + name + ")");
    // The same non-null pointer for every name, enough for a check that a function was found. It
    // must not be called as the function asked for.
    return reinterpret_cast<void*>(&Fake);
  };
  GLWindowSystem.Extensions = [] { return Fake().windowSystemExtensions; };
  GLWindowSystem.ActualAttributes = [](platform::Window*) { return Fake().actualAttributes; };
}

}  // namespace

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

void Record(std::string call) { Calls().push_back(std::move(call)); }

FakeGLState& Fake() {
  static FakeGLState state;
  return state;
}

// The tables are saved before the fakes go in; the other way round, TearDown would restore fakes.
// A derived fixture calls this first and then makes its own changes.
void RecordingGLTest::SetUp() {
  savedGL_ = GL;
  savedWindowSystem_ = GLWindowSystem;
  savedLibraries_ = GLLibraries;
  Calls().clear();
  Fake() = FakeGLState{};
  InstallGL();
  InstallWindowSystem();
  ClearExtensionProcs();
  ClearGLCapabilities();
}

void RecordingGLTest::TearDown() {
  ClearExtensionProcs();
  ClearGLCapabilities();
  GL = savedGL_;
  GLWindowSystem = savedWindowSystem_;
  GLLibraries = savedLibraries_;
}

}  // namespace moxa::gr::testing
