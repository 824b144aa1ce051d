#include "platform/counter.h"

#include <SDL2/SDL.h>

namespace moxa::platform {
namespace {

// SDL's counter needs no SDL_Init: it reads the monotonic clock directly.
class SdlCounter final : public Counter {
 public:
  int64_t Reading() override { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }
  int64_t Frequency() override { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }
};

}  // namespace

Counter& SystemCounter() {
  static SdlCounter counter;
  return counter;
}

}  // namespace moxa::platform
