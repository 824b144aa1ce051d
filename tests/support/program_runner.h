#pragma once
// Running real programs from tests: the built moxa-demo, X tools, and a
// private Xvfb server, so end-to-end tests neither need nor disturb the
// caller's display.
//
//   moxa::testing::XServer x;                     // Xvfb on a free display
//   auto demo = moxa::testing::Program::Start({BinaryPath()}, dataDir, x.Environment());
//   auto window = moxa::testing::WaitForWindow(x, "Moxa demo", 60.0);
//   moxa::testing::RunTool({"xdotool", "key", "Escape"}, x.Environment());
//   auto exit = demo.Wait(30.0);
//
// Children run without a shell, in their own process group, with core dumps
// off; a child still running when its Program is destroyed is killed (by its
// own process id), and one still running when the test process ends gets
// SIGTERM.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moxa::testing {

// Environment changes for a child: NAME=VALUE sets, a bare NAME removes.
using EnvironmentChanges = std::vector<std::string>;

struct ExitStatus {
  bool Exited = false;    // ended through exit()
  int Code = -1;          // exit status when Exited
  int Signal = 0;         // the signal that ended it otherwise
  bool CoreDumped = false;
};

class Program {
 public:
  // argv[0] is a path or a name on PATH. Standard output and error go to the
  // given files (empty: discarded).
  static Program Start(const std::vector<std::string>& argv, const std::string& workingDirectory,
                       const EnvironmentChanges& environment, const std::string& stdoutPath = "",
                       const std::string& stderrPath = "");
  Program(Program&& other) noexcept;
  Program& operator=(Program&&) = delete;
  Program(const Program&) = delete;
  ~Program();

  bool Running();
  // Waits up to `seconds`; nullopt when the program is still running then.
  std::optional<ExitStatus> Wait(double seconds);
  void Kill();
  int Pid() const { return pid_; }

 private:
  friend std::string RunTool(const std::vector<std::string>&, const EnvironmentChanges&, double);
  friend class XServer;
  explicit Program(int pid) : pid_(pid) {}
  int pid_ = -1;
  std::optional<ExitStatus> status_;
};

// Runs a tool to its end (at most `seconds`) and returns its standard output;
// empty when it failed or timed out.
std::string RunTool(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
                    double seconds = 20.0);
// Focuses `window` (an X window id) and types `keys` (xdotool's names, e.g.
// "ctrl+s") into it, `delayMs` from one key to the next.
void PressKeys(const EnvironmentChanges& environment, const std::string& window, const std::vector<std::string>& keys,
               int delayMs = 100);

class XServer {
 public:
  // Starts Xvfb on the first free display it finds; throws std::runtime_error when it cannot.
  XServer();
  // The same with more Xvfb arguments after the usual ones (e.g. {"-fp", "built-ins"}).
  explicit XServer(const std::vector<std::string>& extraArguments);
  // How the server behaves when its last client leaves: kept (-noreset, the
  // default here, so tests never meet a reset) or reset, as an X server
  // started without -noreset does (xvfb-run's, a display manager's).
  enum class WhenEmpty { Keep, Reset };
  explicit XServer(WhenEmpty whenEmpty);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return display_; }
  // Ends the server at once (SIGKILL), as a crash or a logout would, and
  // waits for it to be gone.
  void Kill();
  // DISPLAY set to this server (and no Wayland display).
  EnvironmentChanges Environment() const;

 private:
  void Start(const std::vector<std::string>& arguments);

  std::optional<Program> server_;
  std::string display_;
};

// A top-level window as xwininfo reports it.
struct WindowInfo {
  std::string Id;
  std::string Name;
  int X = 0, Y = 0, Width = 0, Height = 0;  // outer geometry, root coordinates
  bool Viewable = false;
};

// The top-level windows of the server, from `xwininfo -root -tree`.
std::vector<WindowInfo> TopLevelWindows(const EnvironmentChanges& environment);
// Polls until a viewable top-level window named exactly `name` exists or
// `seconds` pass (or `alive`, when given, reports the program ended).
std::optional<WindowInfo> WaitForWindow(const EnvironmentChanges& environment, const std::string& name,
                                        double seconds, Program* alive = nullptr);
// The same for the first of several names (e.g. a main window or an error box).
std::optional<WindowInfo> WaitForWindow(const EnvironmentChanges& environment,
                                        const std::vector<std::string>& names, double seconds,
                                        Program* alive = nullptr);

// The real program's environment on `server`: SDL's audio driver
// `audioDriver` and no debug text (MOXA_DEBUG removed), so its standard error
// holds only what the program reports.
EnvironmentChanges ShowEnvironment(const XServer& server, const std::string& audioDriver = "dummy");
// For tests about windows and exit statuses in a sanitizer build: the
// program's leak check reports blocks of the system libraries SDL unloads at
// exit, whose frames no suppression can name. Does nothing in a normal build.
void WithoutChildLeakCheck(EnvironmentChanges* environment);
// Named top-level windows other than `caption`: message boxes.
std::vector<std::string> OtherNamedWindows(const EnvironmentChanges& environment, const std::string& caption);
// "exit 1", "signal 11" or "still running", then the start of `errorOutput`.
std::string DescribeExit(const std::optional<ExitStatus>& status, const std::string& errorOutput);

std::string ReadFile(const std::string& path);
// Polls the file's text (every 20 ms) until `condition` holds for it or
// `seconds` pass; whether it held.
bool WaitForText(const std::string& path, const std::function<bool(const std::string&)>& condition,
                 double seconds = 30.0);
// A new empty directory under the test temporary directory, removed with
// everything in it when the test program exits (unless MOXA_KEEP_TEST_FILES
// is set).
std::string MakeTempDirectory(const std::string& prefix);

}  // namespace moxa::testing
