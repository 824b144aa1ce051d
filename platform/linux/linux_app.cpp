#include "platform/app.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/linux/glx_server.h"
#include "platform/process.h"
#include "platform/window.h"

namespace moxa::platform {

namespace {

constexpr int kMiB = 1 << 20;

// Start-up fills some 40 MB that did not exist a moment before: the pictures
// and their scaled copies on the worker, then the driver's textures (which
// it clears) and its buffers on the main thread. Page by page that is about
// 10,000 page faults, and on a virtual machine each one costs several
// microseconds: a third of start-up's time on the main thread. So every
// thread allocates from the one heap (one arena), blocks up to 32 MB come
// from the heap instead of mappings of their own, the heap grows 64 MB at a
// time and is not trimmed, and the kernel backs that growth with 2 MB pages
// where it can (transparent huge pages where the system allows them on
// request; elsewhere the advice does nothing and only the page faults' count
// stays as it was). Once the first frame is shown, RestoreUsualHeapAndTrim
// gives back the usual settings (all but the one arena). A sanitizer's
// allocator ignores all of it.
void ShapeHeapForStartUp() {
  constexpr uintptr_t kHugePage = 2u * kMiB;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 512 * kMiB);
  mallopt(M_TOP_PAD, 64 * kMiB);
  const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
  void* grow = std::malloc(4 * kMiB);  // more than a young heap has free: it grows by this and the pad
  std::free(grow);
  const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1);
  if (grow == nullptr || after <= start + kHugePage) return;
  madvise(reinterpret_cast<void*>(start), (after - start) & ~(kHugePage - 1), MADV_HUGEPAGE);
}

}  // namespace

// The show takes keys, never text, so SDL's input method needs no compose
// table: libX11 read the locale's (some 6000 lines, a character at a time)
// when SDL opened the input method at its video start, about 10 ms of every
// start-up. XCOMPOSEFILE names an empty table for the whole run: set once
// here, before any thread of the program exists, and never changed while
// other threads may read the environment. Child programs (ffmpeg) get the
// caller's setting.
Application::Application() {
  ShapeHeapForStartUp();
  SetEnvironmentForThisProcessOnly("XCOMPOSEFILE", "/dev/null");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    throw Error(std::string("Cannot start SDL: ") + SDL_GetError());
}

Application::~Application() {
  ReleaseStartUpConnection();
  ReleaseHeldVideo();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// glibc's own values (malloc(3)); set by hand they no longer follow the
// sizes freed, as the untouched defaults would, but they bound what is kept.
// The arena count cannot be given back: glibc fixes it for the process when
// a second thread first allocates, and one arena is what start-up made.
void RestoreUsualHeapAndTrim() {
  constexpr int kUsualThreshold = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kUsualThreshold);
  mallopt(M_TRIM_THRESHOLD, kUsualThreshold);
  mallopt(M_TOP_PAD, 0);
  malloc_trim(0);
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

namespace {

// The folder of the loaded libGL, where the DRI folder sits.
std::string LibraryFolderOf(void* library, const char* symbol) {
  Dl_info info;
  void* address = dlsym(library, symbol);
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> DriverFolders(const std::string& driversPath, const std::string& libraryFolder) {
  std::vector<std::string> folders;
  size_t start = 0;
  while (!driversPath.empty() && start <= driversPath.size()) {
    const size_t colon = std::min(driversPath.find(':', start), driversPath.size());
    if (colon > start) folders.push_back(driversPath.substr(start, colon - start));
    start = colon + 1;
  }
  if (folders.empty() && !libraryFolder.empty()) folders.push_back(libraryFolder + "/dri");
  return folders;
}

}  // namespace

// Loading Mesa's driver (and LLVM, some 50 MB) into the global scope where
// another vendor's GLX will make the context costs start-up time and memory
// for nothing.
bool GLDriverPreloadWanted() {
  return GLXVendorIsMesa(GLXServerVendorNames(), std::getenv("__GLX_VENDOR_LIBRARY_NAME"),
                         std::getenv("LIBGL_ALWAYS_INDIRECT"));
}

void PreloadGLDriver(const std::string& driversPath) {
  void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);  // as SDL opens it
  if (gl == nullptr) return;
  dlopen("libGLX_mesa.so.0", RTLD_LAZY);  // as GLVND opens a vendor library
  for (const std::string& folder : DriverFolders(driversPath, LibraryFolderOf(gl, "glXGetProcAddress")))
    if (dlopen((folder + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr) return;  // as Mesa opens a driver
}

}  // namespace moxa::platform
