// A child fed through a pipe, the part every target shares: writing all of a
// buffer and finishing once. Starting the child and the calls underneath are
// each target's (platform/process_system.h).
#include "platform/process.h"

#include "platform/process_system.h"

namespace moxa::platform {

ChildProcess::~ChildProcess() { Finish(); }

bool ChildProcess::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0 && pipe_ >= 0) {
    const long written = WriteToPipe(pipe_, bytes, size);
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return size == 0;
}

int ChildProcess::Finish() {
  if (pipe_ >= 0) {
    ClosePipe(pipe_);
    pipe_ = -1;
  }
  if (pid_ > 0) {
    status_ = WaitForChild(pid_);
    pid_ = -1;
  }
  return status_;
}

}  // namespace moxa::platform
