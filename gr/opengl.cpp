/*
 * Binds OpenGL and GLU at run time and keeps what the renderer needs to know about the current
 * context. LoadGLLibraries comes first and fills the core and GLU pointers; MakeCurrent then fills
 * the extension pointers, which need a current context, and ReadGLCapabilities records the
 * extension flags. The library handles, last pixel format and last error live in one state object,
 * while the flags sit in two arrays beside it. Libraries and the window system are reached through
 * replaceable tables, so the same steps run against fakes.
 */
#include "gr/opengl.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "gr/gl_compat.h"
#include "platform/extension_list.h"
#include "platform/gl_library.h"
#include "platform/message_box.h"

namespace moxa::gr {

TGLTable GL;

// The initialisers are positional, so their order must follow the members of TGLWindowSystem.
TGLWindowSystem GLWindowSystem = {
    &platform::WindowPixelFormat, &platform::CreateGLContext, &platform::MakeGLCurrent,
    &platform::DeleteGLContext,   &platform::SwapGLWindow,    &platform::SetGLSwapInterval,
    &platform::GetGLProcAddress,  &platform::WindowSystemExtensions, &platform::WindowActualAttributes,
};

TGLLibraries GLLibraries = {&platform::OpenGLLibrary, &platform::GLLibrarySymbol, &platform::CloseGLLibrary,
                            &platform::GLLibraryError};

namespace {

// Between calls the two handles are either both set or both null, because a load that gets only
// one library closes it again. A lastPixelFormat of 0 means no format is remembered.
struct BindingState {
  void* glLibrary = nullptr;
  void* gluLibrary = nullptr;
  int32_t lastPixelFormat = 0;
  int32_t lastError = 0;
  std::string lastErrorText;
  std::string libraryProblem;
};

// A function-local static is built on first use, so the state is ready even if another file's
// static initialiser calls in here.
BindingState& State() {
  static BindingState state;
  return state;
}

// A name's position here is also its index in glFlags, and the array size is taken from the same
// list, so adding a name to the macro is enough.
constexpr const char* kGLFlagNames[] = {
#define MOXA_FLAG_NAME(text) text,
    MOXA_GL_EXTENSION_FLAGS(MOXA_FLAG_NAME)};
constexpr const char* kGLUFlagNames[] = {MOXA_GLU_EXTENSION_FLAGS(MOXA_FLAG_NAME)};
#undef MOXA_FLAG_NAME

constexpr std::size_t kGLFlagCount = std::size(kGLFlagNames);
constexpr std::size_t kGLUFlagCount = std::size(kGLUFlagNames);

std::array<bool, kGLFlagCount> glFlags{};
std::array<bool, kGLUFlagCount> gluFlags{};

constexpr const char* kSwapControlFlag = "WGL_EXT_swap_control";
constexpr const char* kSwapControlExtensions[] = {"GLX_EXT_swap_control", "GLX_MESA_swap_control",
                                                  "GLX_SGI_swap_control", "WGL_EXT_swap_control"};

// Stores the lookup's answer as it comes: a null answer leaves a null pointer that callers can
// test.
template <typename Pointer>
void Resolve(Pointer& pointer, void* library, const char* name) {
  pointer = reinterpret_cast<Pointer>(GLLibraries.Symbol(library, name));
}

// Needs both handles open. The macros make the member and the symbol string from one token, so a
// pointer cannot be filled under another entry's name.
void ResolveLibraryEntries() {
  void* gl = State().glLibrary;
  void* glu = State().gluLibrary;
#define MOXA_RESOLVE_GL(name) Resolve(GL.name, gl, #name);
#define MOXA_RESOLVE_GLU(name) Resolve(GL.name, glu, #name);
  MOXA_GL_CORE_ENTRIES(MOXA_RESOLVE_GL)
  MOXA_GLU_ENTRIES(MOXA_RESOLVE_GLU)
#undef MOXA_RESOLVE_GL
#undef MOXA_RESOLVE_GLU
}

// Pointers into a closed library would dangle, so this goes with closing the handles. Extension
// pointers are left to ClearExtensionProcs.
void ClearLibraryEntries() {
#define MOXA_CLEAR(name) GL.name = nullptr;
  MOXA_GL_CORE_ENTRIES(MOXA_CLEAR)
  MOXA_GLU_ENTRIES(MOXA_CLEAR)
#undef MOXA_CLEAR
}

// Nulling the handles makes a second call harmless. The pointer table is not touched here.
void CloseBoth() {
  BindingState& state = State();
  if (state.glLibrary != nullptr) GLLibraries.Close(state.glLibrary);
  if (state.gluLibrary != nullptr) GLLibraries.Close(state.gluLibrary);
  state.glLibrary = nullptr;
  state.gluLibrary = nullptr;
}

// The GL and GLU flag table's rule: the name anywhere in the string, so
// "GL_EXT_texture" is set by "GL_EXT_texture3D" alone.
bool Contains(const char* text, const char* name) {
  return text != nullptr && std::string_view(text).find(name) != std::string_view::npos;
}

bool Listed(const char* text, const char* name) {
  return text != nullptr && platform::ExtensionListed(text, name);
}

// A whole name only: "GLX_EXT_swap_control_tear" alone offers no swap control.
bool SwapControlOffered() {
  if (GLWindowSystem.Extensions == nullptr) return false;
  // The copy must outlive the loop, since each test reads its characters through c_str().
  const std::string extensions = GLWindowSystem.Extensions();
  for (const char* name : kSwapControlExtensions)
    if (Listed(extensions.c_str(), name)) return true;
  return false;
}

void ReadGLFlags() {
  const char* extensions = reinterpret_cast<const char*>(GL.glGetString(GL_EXTENSIONS));
  for (std::size_t i = 0; i < kGLFlagCount; ++i) {
    // Compares the text, not the addresses, of the two literals. This one flag is answered by the
    // window system; the others come from the GL string, and a null string makes them false.
    if (std::string_view(kGLFlagNames[i]) == kSwapControlFlag)
      glFlags[i] = SwapControlOffered();
    else
      glFlags[i] = Contains(extensions, kGLFlagNames[i]);
  }
}

void ReadGLUFlags() {
  if (GL.gluGetString == nullptr) return;
  const char* extensions = reinterpret_cast<const char*>(GL.gluGetString(GLU_EXTENSIONS));
  for (std::size_t i = 0; i < kGLUFlagCount; ++i)
    gluFlags[i] = Contains(extensions, kGLUFlagNames[i]);
}

// Null for an unknown code tells CheckGLError to keep the earlier text.
const char* ErrorText(int32_t code) {
  switch (code) {
    case GL_NO_ERROR: return "No error";
    case GL_INVALID_ENUM: return "Invalid enum";
    case GL_INVALID_VALUE: return "Invalid value";
    case GL_INVALID_OPERATION: return "Invalid operation";
    case GL_STACK_OVERFLOW: return "Stack overflow";
    case GL_STACK_UNDERFLOW: return "Stack underflow";
    case GL_OUT_OF_MEMORY: return "Out of memory";
    default: return nullptr;
  }
}

}  // namespace

namespace {

// Opens one library; on failure sets the problem text and answers null.
void* OpenNamed(const char* name, const char* what, std::string& problem) {
  void* library = GLLibraries.Open(name);
  // Only the first failure is recorded: when both libraries fail to open, the message names the
  // OpenGL one.
  if (library == nullptr && problem.empty()) {
    const char* reason = GLLibraries.LastError != nullptr ? GLLibraries.LastError() : nullptr;
    problem = std::string("cannot load ") + name + " (" + what + ")" +
              (reason != nullptr && *reason != '\0' ? std::string(": ") + reason : std::string());
  }
  return library;
}

// The entry points without which nothing can start: a library that lacks one
// is not the library it claims to be.
std::string MissingRequiredEntry(const char* glName, const char* gluName) {
  const std::pair<bool, std::string> required[] = {
      {GL.glGetString != nullptr, std::string(glName) + " lacks glGetString"},
      {GL.glGetError != nullptr, std::string(glName) + " lacks glGetError"},
      {GL.gluPerspective != nullptr, std::string(gluName) + " lacks gluPerspective"},
  };
  for (const auto& [present, problem] : required)
    if (!present) return problem;
  return {};
}

}  // namespace

bool LoadGLLibraries(const char* glName, const char* gluName) {
  // Releases handles from an earlier load before they are overwritten, and leaves every pointer
  // null, so the early return below has no table to clear.
  UnloadGLLibraries();
  BindingState& state = State();
  state.libraryProblem.clear();
  state.glLibrary = OpenNamed(glName, "the OpenGL library", state.libraryProblem);
  state.gluLibrary = OpenNamed(gluName, "the GLU library", state.libraryProblem);
  if (state.glLibrary == nullptr || state.gluLibrary == nullptr) {
    // One of the two may have opened; it must not stay behind alone.
    CloseBoth();
    return false;
  }
  ResolveLibraryEntries();
  // Runs after resolving, which would overwrite entries set earlier, and before the required
  // entries are checked, so the check sees the final table.
  if (platform::GLLibraryIsEmulation()) InstallGLCompat(GL);
  state.libraryProblem = MissingRequiredEntry(glName, gluName);
  if (!state.libraryProblem.empty()) {
    CloseBoth();
    ClearLibraryEntries();
    return false;
  }
  return true;
}

const std::string& GLLibraryProblem() { return State().libraryProblem; }

void UnloadGLLibraries() {
  CloseBoth();
  ClearLibraryEntries();
  ClearExtensionProcs();
}

bool GLLibrariesLoaded() { return State().glLibrary != nullptr && State().gluLibrary != nullptr; }

// Forgetting the format makes the next MakeCurrent reload the pointers, unless that window's
// number is itself 0.
void ClearExtensionProcs() {
#define MOXA_CLEAR_EXT(name, type, extension, coreSince) GL.name = nullptr;
  MOXA_GL_EXTENSION_ENTRIES(MOXA_CLEAR_EXT)
#undef MOXA_CLEAR_EXT
  State().lastPixelFormat = 0;
}

namespace {

// GL_VERSION's "major.minor" as major * 10 + minor; 0 when unknown.
int GLVersion() {
  if (GL.glGetString == nullptr) return 0;
  const char* text = reinterpret_cast<const char*>(GL.glGetString(GL_VERSION));
  int major = 0;
  int minor = 0;
  // Both numbers must be read: "4.6.0" gives 46, while text that does not start with a digit, such
  // as "OpenGL ES 3.2", gives 0.
  if (text == nullptr || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  return major * 10 + minor;
}

// True when the current context offers the entry point: its extension is a
// whole name in the extension string, or the entry point is core in the
// context's version. The window system's lookup answers non-null for any name
// (GLX does), so this, not the lookup, decides.
bool Offered(const char* extensions, int version, const char* extension, int coreSince) {
  // With coreSince 30, version 46 passes without looking at the extension string; version 21, or
  // an unknown 0, must have the extension listed.
  if (coreSince > 0 && version >= coreSince) return true;
  return Listed(extensions, extension);
}

}  // namespace

void* LookUpExtensionProc(const char* name, const char* extension, int coreSince) {
  if (GLWindowSystem.GetProcAddress == nullptr) return nullptr;
  const char* extensions =
      GL.glGetString == nullptr ? nullptr : reinterpret_cast<const char*>(GL.glGetString(GL_EXTENSIONS));
  // The version is queried only for entries that have a core version, as it cannot matter for the
  // rest.
  if (!Offered(extensions, coreSince > 0 ? GLVersion() : 0, extension, coreSince)) return nullptr;
  return GLWindowSystem.GetProcAddress(name);
}

void LoadExtensionProcs() {
#define MOXA_LOAD_EXT(name, type, extension, coreSince) \
  GL.name = reinterpret_cast<type>(LookUpExtensionProc(#name, extension, coreSince));
  MOXA_GL_EXTENSION_ENTRIES(MOXA_LOAD_EXT)
#undef MOXA_LOAD_EXT
  State().lastPixelFormat = 0;
}

void ReadGLCapabilities() {
  if (GL.glGetString != nullptr) ReadGLFlags();
  ReadGLUFlags();
}

// The reload follows the switch because the lookups need a current context. Starting from 0, a
// window with format 33 loads the pointers and stores 33; a second call with 33 skips the reload.
bool MakeCurrent(platform::Window* window, platform::GLContext context) {
  const int32_t pixelFormat = GLWindowSystem.GetPixelFormat(window);
  const bool made = GLWindowSystem.MakeCurrent(window, context);
  if (pixelFormat != State().lastPixelFormat) {
    ClearExtensionProcs();
    LoadExtensionProcs();
    // Stored last, since both calls above reset the number to 0.
    State().lastPixelFormat = pixelFormat;
  }
  return made;
}

// The extension pointers and the remembered format stay, so returning to a window of the same
// format does not reload.
void ReleaseCurrent() { GLWindowSystem.MakeCurrent(nullptr, nullptr); }

void DeleteContext(platform::GLContext context) {
  if (context != nullptr) GLWindowSystem.DeleteContext(context);
}

int32_t LastPixelFormat() { return State().lastPixelFormat; }

// Needs the libraries loaded, as glGetError is called directly. It takes one code per call, so
// further errors OpenGL holds remain for later calls.
int32_t CheckGLError(std::string_view label) {
  BindingState& state = State();
  state.lastError = static_cast<int32_t>(GL.glGetError());
  if (const char* text = ErrorText(state.lastError)) state.lastErrorText = text;
  if (state.lastError > 0) platform::ShowMessage(label, state.lastErrorText);
  return state.lastError;
}

int32_t LastGLError() { return State().lastError; }

const std::string& LastGLErrorText() { return State().lastErrorText; }

// Answers from the stored flags without calling OpenGL, so it needs no context and reflects the
// last ReadGLCapabilities.
bool HasGLExtension(std::string_view name) {
  for (std::size_t i = 0; i < kGLFlagCount; ++i)
    if (name == kGLFlagNames[i]) return glFlags[i];
  for (std::size_t i = 0; i < kGLUFlagCount; ++i)
    if (name == kGLUFlagNames[i]) return gluFlags[i];
  return false;
}

// Unloading the libraries does not reset the flags; they keep their values until this call or the
// next read.
void ClearGLCapabilities() {
  glFlags.fill(false);
  gluFlags.fill(false);
}

}  // namespace moxa::gr
