/*
 * Puts the Windows performance counter behind the Counter interface, as raw ticks that callers
 * divide by the frequency to get seconds.
 */
#include "platform/windows/win32.h"

#include "platform/counter.h"

namespace moxa::platform {
namespace {

class PerformanceCounter final : public Counter {
 public:
  int64_t Reading() override {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
  }
  int64_t Frequency() override {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }
};

}  // namespace

Counter& SystemCounter() {
  // Built on the first call; later calls return the same object.
  static PerformanceCounter counter;
  return counter;
}

}  // namespace moxa::platform
