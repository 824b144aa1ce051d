#include "platform/app.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/window.h"

namespace moxa::platform {

Application::Application() {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    throw Error(std::string("Cannot start SDL: ") + SDL_GetError());
}

Application::~Application() {
  ReleaseHeldVideo();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void YieldTimeSlice() { SDL_Delay(0); }

void SleepMilliseconds(int milliseconds) { SDL_Delay(static_cast<Uint32>(milliseconds > 0 ? milliseconds : 0)); }

namespace {

// The driver proper and the libraries that allocate on its behalf (GLX
// vendor library, dispatch, LLVM for llvmpipe).
bool IsGLDriver(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  static const char* const kPrefixes[] = {"libgallium", "libGLX_", "libGL.so", "libGLX.so", "libGLdispatch",
                                          "libglapi", "libLLVM"};
  if (name.find("_dri.so") != std::string::npos) return true;
  for (const char* prefix : kPrefixes)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

int CollectDriver(dl_phdr_info* info, size_t /*size*/, void* data) {
  if (info->dlpi_name != nullptr && IsGLDriver(info->dlpi_name))
    static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
  return 0;
}

}  // namespace

void KeepGLDriverLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(CollectDriver, &drivers);
  // RTLD_NOLOAD takes one more reference on the loaded module without loading
  // anything new; RTLD_NODELETE makes that module stay. The handle is kept on purpose.
  for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace moxa::platform
