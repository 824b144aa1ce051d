#pragma once
// Runs a piece of work in a forked child and measures how much its peak
// resident memory rose above what the child started with, so a test can put
// a ceiling on what reading one file costs:
//
//   const MeasuredRun run = RunMeasured([&] { ReadSomething(bytes); return std::string("loaded"); });
//   EXPECT_EQ(run.Outcome, "loaded");
//   EXPECT_LE(run.PeakGrowth, MemoryCeiling(bytes.size()));
//
// The child resets the kernel's peak (VmHWM, through /proc/self/clear_refs)
// before the work, so the parent's earlier peaks do not count; pages it
// touches count, allocations it never touches do not. A platform::Error or
// std::exception thrown by the work becomes the outcome "error: <message>".
// The child ends with _exit, so nothing of the parent's runs twice.
#include <cstdint>
#include <functional>
#include <string>

namespace moxa::testing {

struct MeasuredRun {
  bool Ended = false;           // the child reported back (no crash)
  std::string Outcome;          // what the work returned, or "error: ..."
  int64_t PeakGrowth = -1;      // bytes; -1 when it could not be measured
  double Seconds = 0.0;         // the work's wall time (for messages, not for limits)
};

MeasuredRun RunMeasured(const std::function<std::string()>& work);

// AddressSanitizer keeps freed blocks resident (its quarantine) besides its
// shadow, so there a child's peak is mostly the sanitizer's: a ceiling much
// tighter than MemoryCeiling's is held in the normal build only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakIsTheWorksOwn = false;
#else
inline constexpr bool kPeakIsTheWorksOwn = true;
#endif

// The bound every reader keeps: max(64 MiB, 64 x the file's bytes).
inline int64_t MemoryCeiling(uint64_t fileBytes) {
  const int64_t floor = int64_t{64} << 20;
  const int64_t scaled = static_cast<int64_t>(fileBytes) * 64;
  return scaled > floor ? scaled : floor;
}

}  // namespace moxa::testing
