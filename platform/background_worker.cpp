/*
 * Runs queued functions on one thread, with a mutex guarding the queue and the closing flag. Post
 * adds a job and signals; Run takes the oldest and calls it; the destructor raises the flag,
 * signals and joins.
 */
#include "platform/background_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace moxa::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kThreadAllowed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kThreadAllowed = false;
#else
constexpr bool kThreadAllowed = true;
#endif
#else
constexpr bool kThreadAllowed = true;
#endif

}  // namespace

struct BackgroundWorker::State {
  std::mutex Mutex;
  std::condition_variable Posted;
  std::deque<std::function<void()>> Jobs;
  bool Closing = false;
  std::thread Thread;

  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(Mutex);
        // The condition is tested before sleeping, so a signal sent before the wait began is not
        // lost.
        Posted.wait(lock, [this] { return Closing || !Jobs.empty(); });
        // Closing alone does not end the loop: with three jobs still queued, all three run first.
        if (Jobs.empty()) return;
        job = std::move(Jobs.front());
        Jobs.pop_front();
      }
      // Called with the mutex released, so Post need not wait for a long job.
      job();
    }
  }
};

BackgroundWorker::BackgroundWorker() : state_(std::make_unique<State>()) {}

BackgroundWorker::~BackgroundWorker() {
  {
    const std::lock_guard<std::mutex> lock(state_->Mutex);
    state_->Closing = true;
  }
  state_->Posted.notify_one();
  if (state_->Thread.joinable()) state_->Thread.join();
}

bool BackgroundWorker::Post(std::function<void()> job) {
  if (!kThreadAllowed) return false;
  if (!state_->Thread.joinable()) {
    try {
      // The raw pointer stays valid because the destructor joins before state_ is released.
      state_->Thread = std::thread([state = state_.get()] { state->Run(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    const std::lock_guard<std::mutex> lock(state_->Mutex);
    state_->Jobs.push_back(std::move(job));
  }
  state_->Posted.notify_one();
  return true;
}

}  // namespace moxa::platform
