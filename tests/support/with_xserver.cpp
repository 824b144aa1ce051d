// moxa_with_xserver COMMAND [ARGS...]: runs COMMAND on an X server of its own.
//
// Starts Xvfb with -displayfd, so the server picks a free display number
// itself (never two servers racing for one number) and reports it only once
// it accepts clients; then sets DISPLAY to it, removes WAYLAND_DISPLAY and
// replaces itself with COMMAND. The server is tied to COMMAND's life: the
// kernel sends it SIGTERM when COMMAND ends, however it ends (a crash, or
// ctest killing it at its timeout), so no server outlives its test.
//
// ctest runs every test program that draws through this launcher (the
// programs' CROSSCOMPILING_EMULATOR), so no test depends on the caller's
// display or on a server shared with other tests.
//
// Exit status: COMMAND's; 125 when the server cannot be started (with the
// reason and the server's log on standard error), 127 when COMMAND cannot be
// run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kStartSeconds = 30;
constexpr int kServerFailure = 125;

std::string ReadAll(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

[[noreturn]] void Fail(const std::string& reason, const std::string& log) {
  std::fprintf(stderr, "moxa_with_xserver: %s\n", reason.c_str());
  const std::string text = ReadAll(log);
  if (!text.empty()) std::fprintf(stderr, "Xvfb log (%s):\n%s\n", log.c_str(), text.c_str());
  std::exit(kServerFailure);
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecServer(pid_t launcher, int displayFd, const char* log) {
  // The server ends with the process that runs the test (the launcher's pid
  // after exec); if that already ended, end now.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != launcher) _exit(1);
  setpgid(0, 0);  // a terminal's Ctrl+C reaches the test; the test's end reaches the server
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) _exit(1);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  dup2(displayFd, 3);
  execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
         static_cast<char*>(nullptr));
  _exit(127);
}

// Reads the display number the server writes once it accepts clients.
std::string ReadDisplayNumber(int fd, pid_t server, const std::string& log) {
  std::string number;
  pollfd readable{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&readable, 1, kStartSeconds * 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) Fail("Xvfb did not report a display within " + std::to_string(kStartSeconds) + " s", log);
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  if (number.empty()) {
    int status = 0;
    const bool ended = waitpid(server, &status, WNOHANG) == server;
    Fail(ended ? "Xvfb ended before reporting a display (is the xvfb package installed?)"
               : "Xvfb closed its display descriptor without a number",
         log);
  }
  return number;
}

std::string LogPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/moxa-xvfb-XXXXXX.log";
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return "/dev/null";
  close(fd);
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: moxa_with_xserver COMMAND [ARGS...]\n");
    return 2;
  }
  const std::string log = LogPath();
  int fds[2];
  if (pipe(fds) != 0) Fail(std::string("pipe: ") + std::strerror(errno), "");
  const pid_t launcher = getpid();
  const pid_t server = fork();
  if (server < 0) Fail(std::string("fork: ") + std::strerror(errno), "");
  if (server == 0) {
    close(fds[0]);
    ExecServer(launcher, fds[1], log.c_str());
  }
  close(fds[1]);
  const std::string display = ":" + ReadDisplayNumber(fds[0], server, log);
  close(fds[0]);
  unlink(log.c_str());  // the log only matters when the server fails to start
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  execvp(argv[1], argv + 1);
  std::fprintf(stderr, "moxa_with_xserver: cannot run %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
