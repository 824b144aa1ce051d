// The heap's start-up shape (platform/app.h) ends with start-up: memory
// freed while it holds stays with the process, and once the usual settings
// are back it goes to the system. Linux only (glibc's heap; the Windows and
// browser layers leave the heap as it is).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/app.h"

namespace moxa::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
constexpr bool kSanitizerHeap = __has_feature(address_sanitizer);
#else
constexpr bool kSanitizerHeap = false;
#endif

constexpr long kMiB = 1 << 20;
constexpr int kBlocks = 96;  // of 1 MiB each, as the pictures' buffers are

long ResidentMiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE) / kMiB;
}

// In the death test's child (the heap's settings are the process's): 0 when
// the freed blocks stayed resident under the start-up shape and went back
// after RestoreUsualHeapAndTrim; 1 or 2 says which did not happen.
int FreedMemoryAfterStartUp() {
  Application app;
  const long before = ResidentMiB();
  std::vector<char*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kMiB)));
    std::memset(blocks.back(), i + 1, kMiB);
  }
  for (char* block : blocks) std::free(block);
  const long freed = ResidentMiB();
  RestoreUsualHeapAndTrim();
  const long trimmed = ResidentMiB();
  if (freed - before < kBlocks / 2) return 1;
  return trimmed - before < kBlocks / 4 ? 0 : 2;
}

TEST(StartUpHeap, MemoryFreedAfterStartUpGoesBackToTheSystem) {
  if (kSanitizerHeap) GTEST_SKIP() << "a sanitizer's allocator has no start-up shape";
  EXPECT_EXIT(std::_Exit(FreedMemoryAfterStartUp()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace moxa::platform
