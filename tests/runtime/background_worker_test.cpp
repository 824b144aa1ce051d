#include "platform/background_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace moxa::platform {
namespace {

// The jobs run one at a time, in posting order, off the posting thread, and
// the destructor runs every job posted before it (here while the first still
// waits for its gate) before it returns.
TEST(BackgroundWorkerTest, RunsEveryPostedJobInOrderOffThePostingThreadBeforeItEnds) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<bool> onPostingThread{false};
  const std::thread::id posting = std::this_thread::get_id();
  {
    BackgroundWorker worker;
    auto job = [&](int n) {
      return [&, n] {
        if (n == 0) open.wait();
        if (std::this_thread::get_id() == posting) onPostingThread = true;
        const std::lock_guard<std::mutex> lock(mutex);
        order.push_back(n);
      };
    };
    if (!worker.Post(job(0))) GTEST_SKIP() << "this build starts no worker thread";
    for (int n = 1; n < 5; ++n) ASSERT_TRUE(worker.Post(job(n)));
    gate.set_value();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(onPostingThread);
}

TEST(BackgroundWorkerTest, AWorkerGivenNothingEndsAtOnce) {
  const BackgroundWorker worker;
}

}  // namespace
}  // namespace moxa::platform
