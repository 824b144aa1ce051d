/*
 * Starts a program with a pipe as its standard input, feeds that pipe and turns the program's end
 * into one exit code. The ChildProcess constructor resolves argv[0] through FindOnPath, then
 * spawns with SpawnSetup's settings and the list from ChildEnvironment, leaving pid_ and pipe_
 * set. A child that reads to end of input needs ClosePipe before WaitForChild, or both processes
 * wait for each other. SetEnvironmentForThisProcessOnly records old values in a static list that
 * later spawns read.
 */
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/error.h"
#include "platform/process_system.h"

extern char** environ;

namespace moxa::platform {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // Directories can pass X_OK as well, so the regular-file test keeps a folder with the program's
  // name from being picked.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A write to a pipe whose reader is gone must fail with EPIPE, not kill us.
void IgnoreSigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

class SpawnSetup {
 public:
  explicit SpawnSetup(int readEnd) {
    posix_spawn_file_actions_init(&actions_);
    // The copy made by dup2 lacks close-on-exec, so the child keeps its standard input while both
    // original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions_, readEnd, STDIN_FILENO);
    posix_spawnattr_init(&attributes_);
    // The child gets the usual SIGPIPE behaviour back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Each variable SetEnvironmentForThisProcessOnly changed, with the value it
// had before (none: it was unset).
std::vector<std::pair<std::string, std::optional<std::string>>>& OwnVariables() {
  static std::vector<std::pair<std::string, std::optional<std::string>>> variables;
  return variables;
}

std::string NameOf(const char* entry) {
  const char* equals = std::strchr(entry, '=');
  return equals == nullptr ? std::string(entry) : std::string(entry, static_cast<size_t>(equals - entry));
}

bool IsOwnVariable(const std::string& name) {
  for (const auto& variable : OwnVariables())
    if (variable.first == name) return true;
  return false;
}

// The process's environment with this process's own changes undone.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!IsOwnVariable(NameOf(*entry))) entries.emplace_back(*entry);
  // Variables that were unset before stay out of the list; the others return with their old value.
  for (const auto& [name, before] : OwnVariables())
    if (before) entries.push_back(name + "=" + *before);
  return entries;
}

int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // Death by a signal is reported as shells do it: SIGKILL, number 9, gives 137.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return 255;
}

}  // namespace

void SetEnvironmentForThisProcessOnly(const std::string& name, const std::string& value) {
  // Only the first change records the old value: after a variable goes from a to b to c, the child
  // still gets a.
  if (!IsOwnVariable(name)) {
    const char* before = std::getenv(name.c_str());
    OwnVariables().emplace_back(name, before == nullptr ? std::nullopt : std::optional<std::string>(before));
  }
  setenv(name.c_str(), value.c_str(), 1);
}

std::string FindOnPath(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon count as an empty entry, which means the current directory: for
  // "/bin:", of size 5, start becomes 5 and dir is empty.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) throw Error("No program to start");
  const std::string program = FindOnPath(argv[0]);
  if (program.empty()) throw Error(argv[0] + " was not found on PATH");
  int ends[2];
  // Both ends close on exec; a write end inherited by the child would keep its input from ever
  // ending.
  if (pipe2(ends, O_CLOEXEC) != 0) throw Error(std::string("Cannot make a pipe: ") + std::strerror(errno));
  IgnoreSigpipe();
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> variables;
  for (std::string& variable : environment) variables.push_back(variable.data());
  variables.push_back(nullptr);
  int spawned = 0;
  {
    SpawnSetup setup(ends[0]);
    spawned = posix_spawn(&pid_, program.c_str(), setup.Actions(), setup.Attributes(), args.data(), variables.data());
  }
  // With this end left open the parent itself would count as a reader, and writing to a dead child
  // would not give EPIPE.
  close(ends[0]);
  if (spawned != 0) {
    close(ends[1]);
    pid_ = -1;
    throw Error("Cannot start " + argv[0] + ": " + std::strerror(spawned));
  }
  pipe_ = ends[1];
}

// The result can be below size: only an interrupted call is repeated here, and sending the rest is
// left to the caller.
long WriteToPipe(int pipe, const char* data, size_t size) {
  ssize_t written;
  do written = write(pipe, data, size);
  while (written < 0 && errno == EINTR);
  return static_cast<long>(written);
}

void ClosePipe(int pipe) { close(pipe); }

// Reaps the child, so it works once per pid; a failed wait also reads as 255.
int WaitForChild(int pid) {
  int raw = 0;
  pid_t done;
  do done = waitpid(pid, &raw, 0);
  while (done < 0 && errno == EINTR);
  return done == pid ? DecodeStatus(raw) : 255;
}

}  // namespace moxa::platform
