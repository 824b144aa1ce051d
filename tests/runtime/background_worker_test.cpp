#include "platform/background_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace moxa::platform {
namespace {

// The process's threads, by task id.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename().string());
  return ids;
}

// The jobs run one at a time, in posting order, on one thread that is not the
// posting thread, and the destructor runs every job posted before it (here
// while the first still waits for its gate) before it returns.
TEST(BackgroundWorkerTest, RunsEveryPostedJobInOrderOffThePostingThreadBeforeItEnds) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::mutex mutex;
  std::vector<int> order;
  std::set<std::thread::id> threads;
  const std::thread::id posting = std::this_thread::get_id();
  {
    BackgroundWorker worker;
    auto job = [&](int n) {
      return [&, n] {
        if (n == 0) open.wait();
        const std::lock_guard<std::mutex> lock(mutex);
        order.push_back(n);
        threads.insert(std::this_thread::get_id());
      };
    };
    if (!worker.Post(job(0))) GTEST_SKIP() << "this build starts no worker thread";
    for (int n = 1; n < 5; ++n) ASSERT_TRUE(worker.Post(job(n)));
    gate.set_value();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  ASSERT_EQ(threads.size(), 1u) << "one thread runs every job";
  EXPECT_NE(*threads.begin(), posting);
}

// The thread starts with the first Post: a worker that is never given a job
// starts none, and its destructor has nothing to wait for.
TEST(BackgroundWorkerTest, AWorkerGivenNothingStartsNoThread) {
  const std::set<std::string> before = Threads();
  ASSERT_FALSE(before.empty());
  const BackgroundWorker worker;
  // New ones only: a joined thread of an earlier test may still be leaving.
  const std::set<std::string> after = Threads();
  std::vector<std::string> started;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
  EXPECT_TRUE(started.empty()) << "a thread started with no job: " << started.front();
}

}  // namespace
}  // namespace moxa::platform
