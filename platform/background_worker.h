#pragma once
// One background thread that runs posted jobs one after another, in the order
// they were posted. Start-up uses a single one for everything it does ahead
// (models, pictures, libraries), so the main thread keeps a core of its own
// on a two-core machine while it makes the window and the OpenGL context.
//
// The thread starts with the first Post. The destructor runs every job posted
// before it and then joins. A job must not throw (one that does ends the
// program, as an escaping exception on any thread does); jobs report through
// what they capture.
//
// Post returns false, and keeps nothing, where no thread can be started, and
// in AddressSanitizer builds: there LeakSanitizer's exit-time check crashed
// in its own tracer now and then when a start-up worker had been busy while
// the GL driver was being loaded. The caller then does the work on its own
// thread, as it would without a worker.
//
// Post and the destructor are for the thread that owns the worker.
#include <functional>
#include <memory>

namespace moxa::platform {

class BackgroundWorker {
 public:
  BackgroundWorker();
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  bool Post(std::function<void()> job);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace moxa::platform
