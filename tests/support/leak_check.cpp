// Sanitizer builds: the leak check runs when the tests are done, inside
// main, instead of at exit. At exit the system libraries' threads (sound, the
// GL driver) may be ending while LeakSanitizer walks them, and its tracer
// crashed now and then there ("Tracer caught signal 11") after every test had
// passed. The check itself is the same; once it has run, the one at exit does not.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

class TLeakCheckWhenDone : public ::testing::Environment {
 public:
  void TearDown() override { __lsan_do_leak_check(); }
};

const auto* const kLeakCheck = ::testing::AddGlobalTestEnvironment(new TLeakCheckWhenDone);

}  // namespace
#endif
