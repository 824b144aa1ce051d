#pragma once
// How the OpenGL binding (gr/opengl.h) opens its libraries and looks up their
// entry points by name. On the desktop these are dlopen, dlsym, dlclose and
// dlerror on "libGL.so.1" and "libGLU.so.1". In a browser build the entry
// points are linked into the program (a fixed-function emulation over WebGL):
// opening either name gives a handle to that table and a lookup answers the
// linked entry point, or null for one the emulation does not offer.
namespace moxa::platform {

void* OpenGLLibrary(const char* fileName);  // null on failure, see GLLibraryError
void* GLLibrarySymbol(void* library, const char* name);
void CloseGLLibrary(void* library);
const char* GLLibraryError();  // why the last open failed; may be null

// True when the OpenGL library is the browser's fixed-function emulation,
// which lacks some of OpenGL 1.1; the binding then lays its compatibility
// layer (gr/gl_compat.h) over it.
bool GLLibraryIsEmulation();

}  // namespace moxa::platform
