// The browser build's OpenGL "libraries": the entry points of Emscripten's
// fixed-function emulation over WebGL, linked into the program. Both library
// names open the same table; a lookup answers the linked entry point or null.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GLES2/gl2.h>
#include <emscripten/emscripten.h>

#include <cstring>

#include "platform/gl_library.h"

extern "C" void* emscripten_GetProcAddress(const char* name);

namespace moxa::platform {
namespace {

int libraryToken = 0;

// WebGL has only the float form.
void APIENTRY DepthRange(GLclampd zNear, GLclampd zFar) {
  glDepthRangef(static_cast<GLclampf>(zNear), static_cast<GLclampf>(zFar));
}

// Entry points the emulation has but its lookup does not know: GLU's, and
// the texture environment, which the emulation implements itself.
struct NamedEntry {
  const char* Name;
  void* Entry;
};
const NamedEntry kLinkedEntries[] = {
    {"gluPerspective", reinterpret_cast<void*>(&gluPerspective)},
    {"gluLookAt", reinterpret_cast<void*>(&gluLookAt)},
    {"gluOrtho2D", reinterpret_cast<void*>(&gluOrtho2D)},
    {"glTexEnvi", reinterpret_cast<void*>(&glTexEnvi)},
    {"glTexEnvf", reinterpret_cast<void*>(&glTexEnvf)},
    {"glTexEnvfv", reinterpret_cast<void*>(&glTexEnvfv)},
    {"glDepthRange", reinterpret_cast<void*>(&DepthRange)},
};

}  // namespace

void* OpenGLLibrary(const char* /*fileName*/) { return &libraryToken; }

void* GLLibrarySymbol(void* /*library*/, const char* name) {
  for (const NamedEntry& entry : kLinkedEntries)
    if (std::strcmp(entry.Name, name) == 0) return entry.Entry;
  if (std::strncmp(name, "glu", 3) == 0) return nullptr;
  return emscripten_GetProcAddress(name);
}

void CloseGLLibrary(void* /*library*/) {}
const char* GLLibraryError() { return nullptr; }
bool GLLibraryIsEmulation() { return true; }

}  // namespace moxa::platform
