// The debug channel on Windows: every message also goes to the debugger
// (OutputDebugStringW: the text is UTF-8 inside the program); the sink is the
// shared one (platform/debug.cpp).
//
// OutputDebugString is not cheap: each call raises an exception and looks
// for a listener's shared buffer (30 to 130 microseconds under Wine, and a
// wait for each message while DebugView listens), and start-up sends a few
// hundred messages. So the caller only queues the message; a thread of the
// channel's own sends the queue, in the order it was filled.
//
// The lines just before a crash are what the channel is there for: at exit,
// and on the ways a process ends without exit (abort, std::terminate, an
// unhandled exception), the thread stops after the line it is sending and
// the ending thread sends the rest itself; messages after that go straight
// out. The queue is bounded: a caller that finds it full waits for room, so
// a flood of messages costs time, never unbounded memory.
#include "platform/windows/win32.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "platform/debug.h"

namespace moxa::platform {
namespace {

// About a second of the thread's sending under Wine at its slowest.
constexpr size_t kMaxQueued = 8192;
// How long an ending thread waits for the lock and for the line in flight: a
// thread that crashed holding either must not hang the end.
constexpr std::chrono::milliseconds kEndWait(500);

void Send(const std::string& line) { OutputDebugStringW(windows::WideFromUtf8(line).c_str()); }

class DebuggerQueue {
 public:
  static DebuggerQueue& Queue();

  void Push(std::string_view message) {
    std::string line(message);
    line += '\n';
    std::unique_lock<std::timed_mutex> lock(mutex_);
    if (!closed_ && Started(lock)) room_.wait(lock, [this] { return closed_ || lines_.size() < kMaxQueued; });
    if (closed_ || !thread_.joinable()) {
      lock.unlock();
      Send(line);
      return;
    }
    lines_.push_back(std::move(line));
    wake_.notify_one();
  }

  // Sends what is queued from the calling thread, after the line the channel's
  // thread may be sending; later messages go straight out. At exit the thread
  // is joined; on a crash it is left (it may be the crashing one).
  void Close(bool join) {
    std::unique_lock<std::timed_mutex> lock(mutex_, std::defer_lock);
    if (!lock.try_lock_for(kEndWait)) return;
    closed_ = true;
    wake_.notify_all();
    room_.notify_all();
    wake_.wait_for(lock, kEndWait, [this] { return !sending_; });
    std::deque<std::string> rest;
    rest.swap(lines_);
    lock.unlock();
    for (const std::string& line : rest) Send(line);
    if (join && thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  // The thread starts with the first message; false when it cannot.
  bool Started(std::unique_lock<std::timed_mutex>& /*held*/) {
    if (thread_.joinable()) return true;
    if (failed_) return false;
    try {
      thread_ = std::thread([this] { Run(); });
      std::atexit([] { Queue().Close(true); });
    } catch (const std::exception&) {
      failed_ = true;
    }
    return thread_.joinable();
  }

  void Run() {
    std::unique_lock<std::timed_mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return closed_ || !lines_.empty(); });
      if (closed_) return;  // the closing thread sends the rest
      const std::string line = std::move(lines_.front());
      lines_.pop_front();
      room_.notify_one();
      sending_ = true;
      lock.unlock();
      Send(line);
      lock.lock();
      sending_ = false;
      if (closed_) wake_.notify_all();  // the closing thread waits for this line
    }
  }

  std::timed_mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable_any room_;
  std::deque<std::string> lines_;
  std::thread thread_;
  bool sending_ = false;
  bool closed_ = false;
  bool failed_ = false;
};

// Never destroyed: a thread may still send while statics are torn down.
DebuggerQueue& DebuggerQueue::Queue() {
  static DebuggerQueue* queue = new DebuggerQueue();
  return *queue;
}

void ToDebugger(std::string_view message) { DebuggerQueue::Queue().Push(message); }

// The ends without exit. Each sends the queue and hands on to what was
// there before (the default ends the process as it would have).
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  DebuggerQueue::Queue().Close(false);
  return gPreviousFilter != nullptr ? gPreviousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void OnTerminate() {
  DebuggerQueue::Queue().Close(false);
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

void OnAbortSignal(int signal) {
  DebuggerQueue::Queue().Close(false);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool Install() {
  SetSystemDebugChannel(ToDebugger);
  gPreviousFilter = SetUnhandledExceptionFilter(OnUnhandledException);
  gPreviousTerminate = std::set_terminate(OnTerminate);
  std::signal(SIGABRT, OnAbortSignal);
  return true;
}

// Installed before main, so no message of the run misses the debugger.
[[maybe_unused]] const bool kInstalled = Install();

}  // namespace
}  // namespace moxa::platform
