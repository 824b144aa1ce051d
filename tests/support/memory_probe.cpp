/*
 * Forks a child for a measurement and brings the result back through a pipe as text: one line with
 * the growth in bytes and the seconds, then the outcome as it stands. The child writes its report
 * after the work and both memory readings, and the parent reads it to the end before reaping the
 * child and parsing it.
 */
#include "tests/support/memory_probe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace moxa::testing {
namespace {

// A "Name:   123 kB" line of /proc/self/status, in bytes; -1 when absent.
int64_t StatusBytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    int64_t kilobytes = -1;
    fields >> kilobytes;
    return kilobytes < 0 ? -1 : kilobytes * 1024;
  }
  return -1;
}

bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The number reaches the kernel only when the stream is flushed, so a refused write shows in the
  // stream state after this.
  clear.flush();
  return static_cast<bool>(clear);
}

void WriteAll(int fd, const std::string& text) {
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t wrote = write(fd, at, left);
    if (wrote <= 0) return;
    at += wrote;
    left -= static_cast<size_t>(wrote);
  }
}

[[noreturn]] void RunChild(int fd, const std::function<std::string()>& work) {
  const bool reset = ResetPeak();
  const int64_t start = StatusBytes("VmRSS");
  const auto began = std::chrono::steady_clock::now();
  std::string outcome;
  try {
    outcome = work();
  } catch (const std::exception& e) {
    outcome = std::string("error: ") + e.what();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const int64_t peak = StatusBytes("VmHWM");
  // A start of 10 MiB and a peak of 74 MiB give 64 MiB; without the reset the peak may predate the
  // work.
  const int64_t growth = reset && start >= 0 && peak >= 0 ? peak - start : -1;
  WriteAll(fd, std::to_string(growth) + " " + std::to_string(seconds) + "\n" + outcome);
  close(fd);
  _exit(0);
}

}  // namespace

MeasuredRun RunMeasured(const std::function<std::string()>& work) {
  MeasuredRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return run;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    RunChild(pipeEnds[1], work);
  }
  // While the parent held this end open, the read loop would never see the end of the pipe.
  close(pipeEnds[1]);
  std::string report;
  char buffer[4096];
  // Reading comes before waitpid, since a child with an outcome larger than the pipe's buffer
  // blocks until someone reads.
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const size_t lineEnd = report.find('\n');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lineEnd == std::string::npos) {
    run.Outcome = "child ended without a report (status " + std::to_string(status) + ")";
    return run;
  }
  std::istringstream numbers(report.substr(0, lineEnd));
  numbers >> run.PeakGrowth >> run.Seconds;
  run.Outcome = report.substr(lineEnd + 1);
  run.Ended = true;
  return run;
}

}  // namespace moxa::testing
