#pragma once
// What each target gives ChildProcess (platform/process.h) besides starting
// the child: the pipe is a C run-time file descriptor and the child a
// process id on every system, written to, closed and waited for here.
#include <cstddef>

namespace moxa::platform {

// Writes part of data[0 .. size) to the pipe (an interrupted write is tried
// again): how many bytes went, 0 or less when the reader is gone. Never
// raises SIGPIPE.
long WriteToPipe(int pipe, const char* data, size_t size);
void ClosePipe(int pipe);
// Waits for the child to end: its exit status (128 + signal number when a
// signal killed it), 255 when it cannot be known.
int WaitForChild(int pid);

}  // namespace moxa::platform
