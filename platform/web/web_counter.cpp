// The browser's high-resolution clock (performance.now through
// emscripten_get_now, milliseconds with a fraction) as a counter in nanoseconds.
#include <emscripten/emscripten.h>

#include "platform/counter.h"

namespace moxa::platform {
namespace {

class PageCounter : public Counter {
 public:
  int64_t Reading() override { return static_cast<int64_t>(emscripten_get_now() * 1e6); }
  int64_t Frequency() override { return 1000000000; }
};

}  // namespace

Counter& SystemCounter() {
  static PageCounter counter;
  return counter;
}

}  // namespace moxa::platform
