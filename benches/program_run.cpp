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

std::string BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path().string(); }

std::string Scratch(const std::string& name) {
  const fs::path root = fs::temp_directory_path() / "moxa-bench";
  fs::create_directories(root);
  return (root / name).string();
}

std::string FreshScratchDir(const std::string& name) {
  const std::string dir = Scratch(name);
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

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& workingDir,
                      const std::string& log) {
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& arg : copy) args.push_back(arg.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  ProgramRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int raw = 0;
  rusage usage{};
  if (wait4(pid, &raw, 0, &usage) != pid) return run;
  run.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  run.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.PeakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

namespace {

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
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      line(pending.substr(0, end));
  }
}

}  // namespace

ProgramRun RunUntilLine(const std::vector<std::string>& argv, const std::string& workingDir, const std::string& log,
                        const std::function<bool(const std::string&)>& marks, bool stopAtMark) {
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& arg : copy) args.push_back(arg.data());
  args.push_back(nullptr);
  int pipeFds[2];
  ProgramRun run;
  if (pipe(pipeFds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return run;
  }
  std::FILE* logFile = std::fopen(log.c_str(), "w");
  ReadLines(pipeFds[0], logFile, [&](const std::string& line) {
    if (run.MarkSeconds >= 0.0 || !marks(line)) return;
    run.MarkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stopAtMark) kill(pid, SIGTERM);
  });
  close(pipeFds[0]);
  if (logFile != nullptr) std::fclose(logFile);
  int raw = 0;
  rusage usage{};
  if (wait4(pid, &raw, 0, &usage) != pid) return run;
  run.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : (WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM ? 0 : -1);
  return run;
}

ProgramRun RunDemo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BuildDir() + "/moxa-demo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, BuildDir() + "/data", Scratch("demo.log"));
}

}  // namespace moxa::bench
