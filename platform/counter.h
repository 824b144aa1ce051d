#pragma once
// The high-resolution counter behind an interface, so the clock can be fed
// scripted readings in tests.
#include <cstdint>

namespace moxa::platform {

class Counter {
 public:
  virtual ~Counter() = default;
  virtual int64_t Reading() = 0;    // current tick count
  virtual int64_t Frequency() = 0;  // ticks per second
};

// The process's real counter (SDL performance counter).
Counter& SystemCounter();

}  // namespace moxa::platform
