/*
 * Starts programs with fork and exec and builds the X test helpers on top of that. Spawn prepares
 * the path, arguments and environment in the parent, ExecChild wires up the descriptors in the
 * child, and a Program then owns the process id until the child is reaped. RunTool collects a
 * tool's output through a pipe, and the window queries parse what xwininfo prints that way.
 * XServer uses a second pipe to learn its display number, which reaches other programs through the
 * environment changes it hands out. Waiting is done by polling against a steady clock.
 */
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace moxa::testing {
namespace {

// Done by hand because execve does not search PATH. An empty entry means the current directory,
// and a name found nowhere is returned as it is, so a failing exec reports it with exit code 127.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

// Applies the changes in order, so the last one for a name wins. Comparing with the "=" included
// keeps a change to DISPLAY from removing a variable such as DISPLAY_NUMBER.
std::vector<std::string> MergedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) merged.emplace_back(*entry);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    for (auto it = merged.begin(); it != merged.end();)
      it = it->compare(0, name.size() + 1, name + "=") == 0 ? merged.erase(it) : it + 1;
    if (change.find('=') != std::string::npos) merged.push_back(change);
  }
  return merged;
}

// The pointers borrow the strings' own buffers, so the vector passed in must stay alive and
// unchanged until the exec. The closing null is what execve takes as the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const char* path, char** argv, char** envp, const char* directory,
                            const char* out, const char* err, int outFd, int extraFd, pid_t parent) {
  // A test that crashes or is killed at its timeout takes its children (the
  // program, its X server) with it instead of leaving them running.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that died before the prctl call would never trigger the signal; the changed parent id
  // reveals that case.
  if (getppid() != parent) _exit(126);
  setpgid(0, 0);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const int in = open("/dev/null", O_RDONLY);
  const int o = outFd >= 0 ? outFd : open(*out != '\0' ? out : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(*err != '\0' ? err : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0) _exit(126);
  // The copies dup2 makes do not inherit close-on-exec, so RunTool's pipe end survives the exec as
  // descriptor 1 although the original closes.
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  if (extraFd >= 0) dup2(extraFd, 3);
  // The output files are already open, so their relative paths refer to the test's directory,
  // while a relative program path is resolved by execve in the new one.
  if (*directory != '\0' && chdir(directory) != 0) _exit(126);
  execve(path, argv, envp);
  _exit(127);
}

// Everything that allocates happens before the fork, because another thread could hold the heap's
// lock at that moment. The caller keeps outFd and extraFd and must close its own copies. The death
// signal is tied to the forking thread, so call this from a thread that outlives the child.
int Spawn(const std::vector<std::string>& argv, const std::string& directory, const EnvironmentChanges& environment,
          const std::string& out, const std::string& err, int outFd = -1, int extraFd = -1) {
  const std::string path = FindProgram(argv.at(0));
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(environment);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0)
    ExecChild(path.c_str(), argp.data(), envp.data(), directory.c_str(), out.c_str(), err.c_str(), outFd, extraFd,
              parent);
  return pid;
}

ExitStatus Decode(int status) {
  ExitStatus result;
  result.Exited = WIFEXITED(status);
  if (result.Exited) result.Code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    result.Signal = WTERMSIG(status);
    result.CoreDumped = WCOREDUMP(status);
  }
  return result;
}

}  // namespace

Program Program::Start(const std::vector<std::string>& argv, const std::string& workingDirectory,
                       const EnvironmentChanges& environment, const std::string& stdoutPath,
                       const std::string& stderrPath) {
  return Program(Spawn(argv, workingDirectory, environment, stdoutPath, stderrPath));
}

// The source gives up the process id, or its destructor would kill the child that the new object
// now owns.
Program::Program(Program&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

// Waiting after the kill reaps the child, so it does not stay behind as a zombie.
Program::~Program() {
  if (pid_ > 0 && Running()) {
    Kill();
    Wait(10.0);
  }
}

// Also reaps the child. The kernel hands out an exit status once, so it is stored here, and a
// stored status stops later calls from using a process id that may belong to another process by
// then.
bool Program::Running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = Decode(status);
    return false;
  }
  return true;
}

// The state is checked before the deadline, so a program that has already ended gives its status
// even with zero seconds.
std::optional<ExitStatus> Program::Wait(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

// Sends the signal without waiting; the status appears after a later Running or Wait. An unreaped
// child keeps its process id, so the signal cannot hit a stranger.
void Program::Kill() {
  if (pid_ > 0 && !status_) kill(pid_, SIGKILL);
}

std::string RunTool(const std::vector<std::string>& argv, const EnvironmentChanges& environment, double seconds) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  Program tool(Spawn(argv, "", environment, "", "", fds[1]));
  // With this copy open, the pipe would not report its end when the tool exits.
  close(fds[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string output;
  pollfd readable{fds[0], POLLIN, 0};
  // Short polls of 100 ms let the loop notice the deadline even when the tool prints nothing.
  while (std::chrono::steady_clock::now() < end && poll(&readable, 1, 100) >= 0) {
    if ((readable.revents & (POLLIN | POLLHUP)) == 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // A tool whose output ended just before the deadline still gets 0.1 s to exit: with 0.02 s left,
  // the wait is 0.1 s. If it is still running after that, the Program destructor kills it on
  // return.
  const std::optional<ExitStatus> status = tool.Wait(std::max(0.1, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count()));
  if (!status || !status->Exited || status->Code != 0) return {};
  return output;
}

XServer::XServer() : XServer(std::vector<std::string>{}) {}

namespace {
// The 3 must match the descriptor on which ExecChild places extraFd.
const std::vector<std::string> kXvfb = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
}  // namespace

XServer::XServer(const std::vector<std::string>& extraArguments) {
  std::vector<std::string> argv = kXvfb;
  argv.push_back("-noreset");
  argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
  Start(argv);
}

XServer::XServer(WhenEmpty whenEmpty) {
  std::vector<std::string> argv = kXvfb;
  if (whenEmpty == WhenEmpty::Keep) argv.push_back("-noreset");
  Start(argv);
}

void XServer::Start(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const std::string log = MakeTempDirectory("xvfb") + "/xvfb.log";
  // Stored before anything below can throw: ~XServer does not run for a failed constructor, but
  // the member's own destructor does and ends the server.
  server_.emplace(Program(Spawn(argv, "", {}, "", log, -1, fds[1])));
  close(fds[1]);
  std::string number;
  pollfd readable{fds[0], POLLIN, 0};
  // The 15 s apply to each wait for a byte, not to the whole start. The bytes "9", "9" and a line
  // break give display ":99"; a server that dies early closes the pipe and leaves the number
  // empty.
  while (poll(&readable, 1, 15000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start: " + ReadFile(log));
  display_ = ":" + number;
}

// SIGTERM comes first so that the server can shut down in order and remove its lock and socket;
// SIGKILL follows after 10 s.
XServer::~XServer() {
  if (server_) {
    kill(server_->Pid(), SIGTERM);
    if (!server_->Wait(10.0)) server_->Kill();
  }
}

// The display name stays, so Environment still points clients at the display that is gone.
void XServer::Kill() {
  if (!server_) return;
  server_->Kill();
  server_->Wait(10.0);
  server_.reset();
}

EnvironmentChanges XServer::Environment() const { return {"DISPLAY=" + display_, "WAYLAND_DISPLAY"}; }

namespace {

// One line of `xwininfo -root -tree`:
//   "     0x200002 "Moxa demo": ("moxa-demo" "moxa-demo")  640x480+0+0  +0+0"
// The last two fields are the size with the position in the parent, and the
// position on the root.
std::optional<WindowInfo> ParseTreeLine(const std::string& text, size_t* indent) {
  *indent = text.find_first_not_of(' ');
  if (*indent == std::string::npos || text.compare(*indent, 2, "0x") != 0) return std::nullopt;
  WindowInfo info;
  const size_t idEnd = text.find(' ', *indent);
  if (idEnd == std::string::npos) return std::nullopt;
  info.Id = text.substr(*indent, idEnd - *indent);
  // A window without a name has no opening quote here and keeps an empty Name.
  if (text.compare(idEnd + 1, 1, "\"") == 0) {
    // Searching for the quote together with the colon and parenthesis lets a title contain quotes
    // of its own.
    const size_t nameEnd = text.find("\": (", idEnd + 2);
    if (nameEnd == std::string::npos) return std::nullopt;
    info.Name = text.substr(idEnd + 2, nameEnd - idEnd - 2);
  }
  std::stringstream fields(text.substr(text.rfind(')') + 1));
  std::string size, root;
  fields >> size >> root;
  int px = 0, py = 0;
  // Each %d reads its own sign, so "640x480+10-5" yields 640, 480, 10 and -5.
  if (std::sscanf(size.c_str(), "%dx%d%d%d", &info.Width, &info.Height, &px, &py) != 4) return std::nullopt;
  if (std::sscanf(root.c_str(), "+%d+%d", &info.X, &info.Y) != 2) return std::nullopt;
  return info;
}

}  // namespace

std::vector<WindowInfo> TopLevelWindows(const EnvironmentChanges& environment) {
  std::stringstream tree(RunTool({"xwininfo", "-root", "-tree"}, environment));
  std::vector<WindowInfo> windows;
  size_t topIndent = std::string::npos;
  std::string text;
  while (std::getline(tree, text)) {
    size_t indent = 0;
    const std::optional<WindowInfo> info = ParseTreeLine(text, &indent);
    // The first window line sets the indent and deeper lines are children: after one at 5 spaces,
    // one at 8 is skipped. Heading lines fail to parse and are passed over.
    if (!info || indent > topIndent) continue;
    topIndent = indent;
    windows.push_back(*info);
  }
  return windows;
}

std::optional<WindowInfo> WaitForWindow(const EnvironmentChanges& environment, const std::string& name,
                                        double seconds, Program* alive) {
  return WaitForWindow(environment, std::vector<std::string>{name}, seconds, alive);
}

// Matches are tried in the order of the window tree, not of `names`. The tree listing lacks the
// map state, hence the second query per match. A slow tool call can run past the deadline, which
// is checked between rounds.
std::optional<WindowInfo> WaitForWindow(const EnvironmentChanges& environment,
                                        const std::vector<std::string>& names, double seconds, Program* alive) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    for (WindowInfo& window : TopLevelWindows(environment)) {
      if (std::find(names.begin(), names.end(), window.Name) == names.end()) continue;
      window.Viewable =
          RunTool({"xwininfo", "-id", window.Id}, environment).find("Map State: IsViewable") != std::string::npos;
      if (window.Viewable) return window;
    }
    // Tested after the search, so a window found in this round counts even if the program has just
    // ended.
    if (alive != nullptr && !alive->Running()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

EnvironmentChanges ShowEnvironment(const XServer& server, const std::string& audioDriver) {
  EnvironmentChanges environment = server.Environment();
  environment.push_back("SDL_AUDIODRIVER=" + audioDriver);
  environment.push_back("MOXA_DEBUG");
  return environment;
}

// The addition goes last because the sanitizer lets a later option override an earlier one.
// Without ASAN_OPTIONS in the environment nothing is changed.
void WithoutChildLeakCheck(EnvironmentChanges* environment) {
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    environment->push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
}

std::vector<std::string> OtherNamedWindows(const EnvironmentChanges& environment, const std::string& caption) {
  std::vector<std::string> names;
  for (const WindowInfo& window : TopLevelWindows(environment)) {
    if (!window.Name.empty() && window.Name != caption) names.push_back(window.Name);
  }
  return names;
}

std::string DescribeExit(const std::optional<ExitStatus>& status, const std::string& errorOutput) {
  const std::string text = !status         ? "still running"
                           : status->Exited ? "exit " + std::to_string(status->Code)
                                            : "signal " + std::to_string(status->Signal);
  return text + "; standard error:\n" + errorOutput.substr(0, 4000);
}

// A file that cannot be opened gives an empty string, which lets WaitForText poll a log before it
// exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The --sync flag holds back the keys until the window has the focus. The whole sequence must fit
// RunTool's default 20 s, which 200 keys at 100 ms already use up.
void PressKeys(const EnvironmentChanges& environment, const std::string& window, const std::vector<std::string>& keys,
               int delayMs) {
  std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window, "key", "--delay", std::to_string(delayMs)};
  argv.insert(argv.end(), keys.begin(), keys.end());
  RunTool(argv, environment);
}

// The condition gets the whole file each time and may see a line that is only half written.
bool WaitForText(const std::string& path, const std::function<bool(const std::string&)>& condition,
                 double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition(ReadFile(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

namespace {

// The folders a test program made, removed when it exits: a full test run
// makes hundreds, and they would pile up in /tmp run after run. Set
// MOXA_KEEP_TEST_FILES to keep them for a look after a failure.
class TTempFolders {
 public:
  // Runs as a static destructor at normal exit. Forked children leave through _exit, which skips
  // it, so they cannot delete the folders their parent still uses.
  ~TTempFolders() {
    if (std::getenv("MOXA_KEEP_TEST_FILES") != nullptr) return;
    for (const std::string& dir : dirs_) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }
  void Add(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirs_.push_back(dir);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> dirs_;
};

TTempFolders& TempFolders() {
  static TTempFolders folders;
  return folders;
}

}  // namespace

std::string MakeTempDirectory(const std::string& prefix) {
  std::string pattern = ::testing::TempDir() + "moxa_" + prefix + "_XXXXXX";
  // mkdtemp replaces the X characters in place, so from here on the pattern is the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  TempFolders().Add(pattern);
  return pattern;
}

}  // namespace moxa::testing
