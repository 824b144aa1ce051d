// OpenGL and GLU by name: LoadLibrary of opengl32.dll and glu32.dll,
// GetProcAddress for their entry points; WGL's own entry points the same way.
#include "platform/windows/win32.h"

#include <mutex>

#include "platform/gl_library.h"
#include "platform/windows/wgl.h"

namespace moxa::platform {
namespace windows {
namespace {

// Filled once, under `once`, by LoadWgl; after that the other fields are only read, so Wgl can
// hand out a pointer to `functions`.
struct WglState {
  std::once_flag once;
  WglFunctions functions;
  bool loaded = false;
  std::string problem;
};

WglState& State() {
  static WglState state;
  return state;
}

template <typename Pointer>
bool Find(HMODULE module, const char* name, Pointer& pointer, std::string& problem) {
  pointer = reinterpret_cast<Pointer>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  // Only the first missing name is kept: a later failure finds `problem` already filled.
  if (pointer == nullptr && problem.empty()) problem = std::string("opengl32.dll lacks ") + name;
  return pointer != nullptr;
}

void LoadWgl(WglState& state) {
  // Never released: contexts made through it live until the process ends.
  HMODULE module = LoadLibraryA("opengl32.dll");
  if (module == nullptr) {
    state.problem = "cannot load opengl32.dll: " + LastErrorText();
    return;
  }
  WglFunctions& f = state.functions;
  std::string& why = state.problem;
  bool all = Find(module, "wglCreateContext", f.CreateContext, why);
  // Find stands left of `&&` so that it runs even after an earlier miss; the other way round, one
  // missing entry would leave all later pointers unlooked-up.
  all = Find(module, "wglDeleteContext", f.DeleteContext, why) && all;
  all = Find(module, "wglMakeCurrent", f.MakeCurrent, why) && all;
  all = Find(module, "wglGetProcAddress", f.GetProcAddress, why) && all;
  all = Find(module, "wglGetCurrentContext", f.GetCurrentContext, why) && all;
  all = Find(module, "wglGetCurrentDC", f.GetCurrentDC, why) && all;
  all = Find(module, "glGetString", f.GetString, why) && all;
  state.loaded = all;
}

}  // namespace

const WglFunctions* Wgl() {
  WglState& state = State();
  // A failed load also uses up the flag, as LoadWgl returns normally: later calls return null
  // without trying again.
  std::call_once(state.once, [&state] { LoadWgl(state); });
  return state.loaded ? &state.functions : nullptr;
}

// Calls Wgl first so that the load has been tried; the text is empty if it succeeded.
std::string WglProblem() {
  Wgl();
  return State().problem;
}

}  // namespace windows

namespace {
std::string& LastOpenError() {
  static std::string text;
  return text;
}
}  // namespace

void* OpenGLLibrary(const char* fileName) {
  HMODULE module = LoadLibraryA(fileName);
  // Written only on failure: a successful open leaves an earlier text standing, so the null result
  // is what tells failure.
  if (module == nullptr) LastOpenError() = windows::LastErrorText();
  return reinterpret_cast<void*>(module);
}

void* GLLibrarySymbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

// Drops one reference; opengl32.dll stays loaded while LoadWgl's own reference is held.
void CloseGLLibrary(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

// The pointer is into the shared string, so it holds only until the next failed open rewrites it.
const char* GLLibraryError() { return LastOpenError().empty() ? nullptr : LastOpenError().c_str(); }

bool GLLibraryIsEmulation() { return false; }

}  // namespace moxa::platform
