// The debug channel on Windows: every message also goes to the debugger
// (OutputDebugStringA); the sink is the shared one (platform/debug.cpp).
//
// OutputDebugStringA is not cheap: each call raises an exception and looks
// for a listener's shared buffer (30 to 130 microseconds under Wine, and a
// wait for each message while DebugView listens), and start-up sends a few
// hundred messages. So the caller only queues the message; a thread of the
// channel's own sends the queue, in the order it was filled. At exit the
// queue is sent before the process ends; messages after that go straight out.
#include "platform/windows/win32.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/debug.h"

namespace moxa::platform {
namespace {

void Send(const std::string& line) { OutputDebugStringA(line.c_str()); }

class DebuggerQueue {
 public:
  static DebuggerQueue& Queue();

  void Push(std::string_view message) {
    std::string line(message);
    line += '\n';
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_ || !Started(lock)) {
      lock.unlock();
      Send(line);
      return;
    }
    lines_.push_back(std::move(line));
    wake_.notify_one();
  }

  // Sends what is queued and ends the thread; later messages go straight out.
  void Close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return;
      closed_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  // The thread starts with the first message; false when it cannot.
  bool Started(std::unique_lock<std::mutex>& /*held*/) {
    if (thread_.joinable()) return true;
    if (failed_) return false;
    try {
      thread_ = std::thread([this] { Run(); });
      std::atexit([] { Queue().Close(); });
    } catch (const std::exception&) {
      failed_ = true;
    }
    return thread_.joinable();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return closed_ || !lines_.empty(); });
      if (lines_.empty()) return;  // closed, all sent
      std::deque<std::string> batch;
      batch.swap(lines_);
      lock.unlock();
      for (const std::string& line : batch) Send(line);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> lines_;
  std::thread thread_;
  bool closed_ = false;
  bool failed_ = false;
};

// Never destroyed: a thread may still send while statics are torn down.
DebuggerQueue& DebuggerQueue::Queue() {
  static DebuggerQueue* queue = new DebuggerQueue();
  return *queue;
}

void ToDebugger(std::string_view message) { DebuggerQueue::Queue().Push(message); }

// Installed before main, so no message of the run misses the debugger.
[[maybe_unused]] const bool kInstalled = (SetSystemDebugChannel(ToDebugger), true);

}  // namespace
}  // namespace moxa::platform
