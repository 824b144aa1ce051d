/*
 * Starts a child process with posix_spawn, sends its output to a log and turns what wait4 reports
 * into a ProgramRun. RunProgram lets the child write straight into the log file, while
 * RunUntilLine puts a pipe between them so that it can time a line as it arrives. Both take the
 * start time just before the spawn and finish in Reap, which must come last because it blocks
 * until the child ends. When the child cannot be started, they return the run with its defaults,
 * so Status stays -1.
 */
#include "benches/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <filesystem>

extern char** environ;

namespace moxa::bench {

namespace fs = std::filesystem;

// Goes by the running executable, not the working directory, which a benchmark may have changed.
std::string BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path().string(); }

std::string Scratch(const std::string& name) {
  const fs::path root = fs::temp_directory_path() / "moxa-bench";
  fs::create_directories(root);
  return (root / name).string();
}

std::string FreshScratchDir(const std::string& name) {
  const std::string dir = Scratch(name);
  // Files left from an earlier run would otherwise still be there for CountPngFiles to count.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

size_t CountPngFiles(const std::string& dir) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".png") ++count;
  return count;
}

namespace {

using Clock = std::chrono::steady_clock;

// Spawns argv[0] with the given file actions; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t& actions) {
  // posix_spawn wants mutable char pointers, so they point into this copy, which must stay alive
  // and unchanged until the call returns.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& arg : copy) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Waits for the child and fills in its time, CPU, memory and status; an end
// by SIGTERM counts as status 0 when `termIsExit`.
void Reap(pid_t pid, Clock::time_point start, bool termIsExit, ProgramRun& run) {
  int raw = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, where getrusage with RUSAGE_CHILDREN would add up
  // those already waited for.
  if (wait4(pid, &raw, 0, &usage) != pid) return;
  run.WallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  run.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50.
  run.PeakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (WIFEXITED(raw))
    run.Status = WEXITSTATUS(raw);
  else if (termIsExit && WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM)
    run.Status = 0;
}

// Reads the child's output until it closes, calling `line` for each line and
// copying everything to `copy`.
void ReadLines(int fd, std::FILE* copy, const std::function<void(const std::string&)>& line) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (copy != nullptr) std::fwrite(buffer, 1, static_cast<size_t>(got), copy);
    pending.append(buffer, static_cast<size_t>(got));
    // One read may hold several lines or part of one: "a\nb\nc" yields "a" and "b", and "c" waits
    // for the next read.
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      line(pending.substr(0, end));
  }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& workingDir,
                      const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Sharing one open file keeps a single write position, so the two streams do not overwrite each
  // other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ProgramRun run;
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(argv, actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid > 0) Reap(pid, start, false, run);
  return run;
}

ProgramRun RunUntilLine(const std::vector<std::string>& argv, const std::string& workingDir, const std::string& log,
                        const std::function<bool(const std::string&)>& marks, bool stopAtMark) {
  int pipeFds[2];
  ProgramRun run;
  if (pipe(pipeFds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(argv, actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go, or ReadLines would never see the end of the pipe.
  close(pipeFds[1]);
  if (pid <= 0) {
    close(pipeFds[0]);
    return run;
  }
  std::FILE* logFile = std::fopen(log.c_str(), "w");
  ReadLines(pipeFds[0], logFile, [&](const std::string& line) {
    // A MarkSeconds of 0 or more means the mark was found, so later lines are only logged.
    if (run.MarkSeconds >= 0.0 || !marks(line)) return;
    run.MarkSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Reading goes on until the pipe closes, and the child is not yet reaped, so the pid is still
    // its own.
    if (stopAtMark) kill(pid, SIGTERM);
  });
  close(pipeFds[0]);
  if (logFile != nullptr) std::fclose(logFile);
  Reap(pid, start, true, run);
  return run;
}

ProgramRun RunDemo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BuildDir() + "/moxa-demo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, BuildDir() + "/data", Scratch("demo.log"));
}

}  // namespace moxa::bench
