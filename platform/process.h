#pragma once
// A child program whose standard input is a pipe we write to (capture hands
// raw frames to ffmpeg this way). No shell is involved: the arguments go to the
// program exactly as given, so user-given paths cannot inject commands. The
// child inherits standard output and standard error, and the environment less
// what SetEnvironmentForThisProcessOnly changed.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace moxa::platform {

// Sets an environment variable for this process alone: children started with
// ChildProcess get the value it had before the first such call for that name
// (or none, when it was unset), as the program was started. Call it before any
// other thread exists.
void SetEnvironmentForThisProcessOnly(const std::string& name, const std::string& value);

// The full path of `program` found on PATH (or `program` itself when it
// contains a '/' and is executable); empty when there is none.
std::string FindOnPath(const std::string& program);

class ChildProcess {
 public:
  // argv[0] is looked up on PATH. Throws Error when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Closes the pipe and waits for the child.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes everything; false when the child no longer reads (it exited or
  // closed its input). Never raises SIGPIPE.
  bool Write(const void* data, size_t size);
  // Closes the pipe, waits, returns the exit status (128 + signal number when
  // the child was killed by a signal). Later calls return the same status.
  int Finish();

 private:
  int pid_ = -1;
  int pipe_ = -1;
  int status_ = -1;
};

}  // namespace moxa::platform
