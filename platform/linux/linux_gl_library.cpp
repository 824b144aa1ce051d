/*
 * Passes library loading to the dynamic loader, resolving all symbols at load time and keeping
 * them out of global lookup.
 */
#include "platform/gl_library.h"

#include <dlfcn.h>

namespace moxa::platform {

void* OpenGLLibrary(const char* fileName) { return dlopen(fileName, RTLD_NOW | RTLD_LOCAL); }
void* GLLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }
void CloseGLLibrary(void* library) { dlclose(library); }
const char* GLLibraryError() { return dlerror(); }
bool GLLibraryIsEmulation() { return false; }

}  // namespace moxa::platform
