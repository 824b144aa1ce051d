// scripts/capture-parallel with two local jobs, with a piece on another
// machine, and to the show's end: the joined frames are the same files, byte
// for byte, as one process's capture of the same range; a failure is a
// message and a status.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/capture/run_demo.h"

namespace moxa::capture_test {
namespace {

namespace fs = std::filesystem;

const std::string kSplit = std::string(MOXA_SOURCE_DIR) + "/scripts/capture-parallel";

// A program folder as the build has it (the program, and its data folder
// beside it) whose sync.vrb is the show's with `edit` applied; the other
// data files are the show's.
fs::path ProgramWithScript(const std::function<std::string(const std::string&)>& edit) {
  const fs::path tree = testing::MakeTempDirectory("split-tree");
  // A copy, not a link: the program looks for data beside where it really lies.
  fs::copy_file(fs::path(MOXA_BUILD_DIR) / "moxa-demo", tree / "moxa-demo");
  fs::create_directory(tree / "data");
  for (const auto& entry : fs::directory_iterator(MOXA_DATA_DIR))
    if (entry.path().filename() != "sync.vrb") fs::create_symlink(entry.path(), tree / "data" / entry.path().filename());
  std::ostringstream script;
  script << std::ifstream(fs::path(MOXA_DATA_DIR) / "sync.vrb").rdbuf();
  std::ofstream(tree / "data" / "sync.vrb") << edit(script.str());
  return tree;
}

// 10 to 12 s at 20 fps: the dot steps on the beat over the first picture and
// its overlay, so a piece that started without the show's history would differ.
// Two local jobs, then one piece on "another machine" (a stand-in for ssh that
// runs it here in a home folder of its own) and one here: the other machine's
// frames come back by rsync and nothing is left behind there.
TEST(SplitCaptureTest, PiecesJoinToTheFramesOfOneProcess) {
  const fs::path whole = testing::MakeTempDirectory("split-whole");
  const TDemoRun one = RunDemo({"--capture", whole.string(), "--fps", "20", "--from", "10", "--to", "12"});
  ASSERT_EQ(one.Status, 0) << one.Output;
  const std::vector<fs::path> expected = FrameFiles(whole);
  ASSERT_EQ(expected.size(), 40u);

  const fs::path remoteHome = testing::MakeTempDirectory("split-remote-home");
  const std::string fakeSsh = std::string(MOXA_SOURCE_DIR) + "/tests/capture/fake_ssh.sh";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"two local jobs", {"-j", "2"}},
      {"one job through ssh, one here", {"-j", "2", "--sshlogin", "1/box,1/:", "--ssh", fakeSsh}},
  };
  for (const auto& [name, jobs] : cases) {
    SCOPED_TRACE(name);
    const fs::path joined = testing::MakeTempDirectory("split-joined");
    std::vector<std::string> argv = {kSplit};
    argv.insert(argv.end(), jobs.begin(), jobs.end());
    argv.insert(argv.end(), {"--demo", std::string(MOXA_BUILD_DIR) + "/moxa-demo", "--fps", "20", "--from", "10",
                             "--to", "12", "--capture", joined.string()});
    // Without SHELL, as under cron or some CI runners: parallel runs its jobs through it.
    const TDemoRun split = RunOnDisplay(argv, {"MOXA_FAKE_REMOTE_HOME=" + remoteHome.string(), "SHELL"});
    ASSERT_EQ(split.Status, 0) << split.Output;
    EXPECT_NE(split.Output.find("in 2 pieces"), std::string::npos) << split.Output;

    const std::vector<fs::path> got = FrameFiles(joined);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(got[i].filename(), expected[i].filename());
      EXPECT_TRUE(FileBytes(got[i]) == FileBytes(expected[i])) << got[i].filename();
    }
  }
  // The stand-in was used, and the other machine's job folder is gone.
  EXPECT_TRUE(fs::exists(remoteHome / "hosts"));
  EXPECT_TRUE(!fs::exists(remoteHome / ".parallel") || fs::is_empty(remoteHome / ".parallel"));
}

// The frames of `joined` are `expected`, name for name and byte for byte.
void ExpectSameFrames(const fs::path& joined, const std::vector<fs::path>& expected) {
  const std::vector<fs::path> got = FrameFiles(joined);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].filename(), expected[i].filename());
    EXPECT_TRUE(FileBytes(got[i]) == FileBytes(expected[i])) << got[i].filename();
  }
}

// Other machines reached over real OpenSSH (tests/capture/ssh_hosts.sh):
// network namespaces with an sshd each, and one for the caller, which runs
// capture-parallel in it with `ssh -F Config()`.
class SshHosts {
 public:
  explicit SshHosts(const std::vector<std::string>& hosts) : dir_(testing::MakeTempDirectory("split-ssh")) {
    std::vector<std::string> argv = {kHosts, "up", dir_.string()};
    argv.insert(argv.end(), hosts.begin(), hosts.end());
    const TDemoRun up = RunOnDisplay(argv, {}, 60.0);
    upStatus_ = up.Status;
    error_ = up.Output;
  }
  ~SshHosts() { RunOnDisplay({kHosts, "down", dir_.string()}, {}, 60.0); }
  SshHosts(const SshHosts&) = delete;
  SshHosts& operator=(const SshHosts&) = delete;

  bool Up() const { return upStatus_ == 0; }
  const std::string& Error() const { return error_; }
  std::string Config() const { return (dir_ / "ssh_config").string(); }
  // capture-parallel's command line, run in the caller's namespace.
  std::vector<std::string> Split(const std::vector<std::string>& arguments) const {
    std::string client = testing::ReadFile((dir_ / "client").string());
    client.erase(client.find_last_not_of('\n') + 1);
    std::vector<std::string> argv = {"ip", "netns", "exec", client, kSplit};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }
  bool Running(const std::string& host, const std::string& program) const {
    return RunOnDisplay({kHosts, "running", dir_.string(), host, program}, {}, 30.0).Status == 0;
  }
  // Waits (up to a minute) until `program` runs on `host`, then the host goes away.
  bool GoesAwayWhenRunning(const std::string& host, const std::string& program) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Running(host, program)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return RunOnDisplay({kHosts, "gone", dir_.string(), host}, {}, 30.0).Status == 0;
  }
  // Whether `host`'s sshd let the key in.
  bool LoggedIn(const std::string& host) const {
    return testing::ReadFile((dir_ / (host + "-sshd.log")).string()).find("Accepted publickey") != std::string::npos;
  }

 private:
  inline static const std::string kHosts = std::string(MOXA_SOURCE_DIR) + "/tests/capture/ssh_hosts.sh";
  fs::path dir_;
  int upStatus_ = -1;
  std::string error_;
};

// Over real ssh, to two hosts with one job each: the joined frames are one
// process's. Then a host goes away mid-run, its program running: its link is
// cut and everything on it stops. Its piece is made again on the other host
// and the frames are still one process's; with no other host the run fails
// naming it, and nothing is joined. (ssh's keepalives are set short here so
// the loss shows in 2 s, not capture-parallel's 15.) Needs root for the
// namespaces: elsewhere the test is skipped, saying why, but never in CI.
TEST(SplitCaptureTest, OverRealSshAPieceWhoseHostWentAwayIsMadeOnTheOther) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "tests the script and OpenSSH, not the program: the normal build runs it";
#endif
  SshHosts hosts({"hosta", "hostb", "hostc"});
  if (!hosts.Up()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "no hosts for ssh in CI: " << hosts.Error();
    GTEST_SKIP() << "no hosts for ssh (root and ip netns needed): " << hosts.Error();
  }
  const fs::path whole = testing::MakeTempDirectory("split-ssh-whole");
  const TDemoRun one = RunDemo({"--capture", whole.string(), "--fps", "20", "--from", "10", "--to", "12"});
  ASSERT_EQ(one.Status, 0) << one.Output;
  const std::vector<fs::path> expected = FrameFiles(whole);
  ASSERT_EQ(expected.size(), 40u);
  const std::string demo = std::string(MOXA_BUILD_DIR) + "/moxa-demo";
  const std::string ssh = "ssh -F " + hosts.Config() + " -o ServerAliveInterval=1 -o ServerAliveCountMax=2";
  const auto split = [&](const std::string& logins, const fs::path& joined) {
    return hosts.Split({"-j", "2", "--sshlogin", logins, "--ssh", ssh, "--demo", demo, "--fps", "20", "--from", "10",
                        "--to", "12", "--capture", joined.string()});
  };

  {
    SCOPED_TRACE("one job on each host");
    const fs::path joined = testing::MakeTempDirectory("split-ssh-joined");
    const TDemoRun run = RunOnDisplay(split("1/hosta,1/hostb", joined), {}, 180.0);
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_TRUE(hosts.LoggedIn("hosta") && hosts.LoggedIn("hostb")) << run.Output;
    ExpectSameFrames(joined, expected);
  }
  {
    SCOPED_TRACE("hosta goes away mid-run");
    const fs::path joined = testing::MakeTempDirectory("split-ssh-retried");
    auto running = std::async(std::launch::async, [&] { return RunOnDisplay(split("1/hosta,1/hostb", joined), {}, 180.0); });
    ASSERT_TRUE(hosts.GoesAwayWhenRunning("hosta", "moxa-demo"));
    const TDemoRun run = running.get();
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_NE(run.Output.find("failed on hosta (ssh status 255: unreachable, or it went away); trying again on 1/hostb"),
              std::string::npos) << run.Output;
    ExpectSameFrames(joined, expected);
  }
  {
    SCOPED_TRACE("the only host goes away mid-run");
    const fs::path joined = testing::MakeTempDirectory("split-ssh-failed");
    auto running = std::async(std::launch::async, [&] { return RunOnDisplay(split("2/hostc", joined), {}, 180.0); });
    ASSERT_TRUE(hosts.GoesAwayWhenRunning("hostc", "moxa-demo"));
    const TDemoRun run = running.get();
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_NE(run.Output.find("failed on hostc (ssh status 255: unreachable, or it went away); no machine is left"),
              std::string::npos) << run.Output;
    EXPECT_TRUE(FrameFiles(joined).empty()) << run.Output;
  }
}

// Without --to the capture ends where the show ends. Here every *STOP is
// followed by a tab, which the program reads as any space: the joined frames
// of the last second and a half are one process's frames of the show's own
// script, up to its end.
TEST(SplitCaptureTest, WithoutToItEndsWhereTheShowEnds) {
  const fs::path tree = ProgramWithScript(
      [](std::string script) {
        for (size_t at = script.find("*STOP "); at != std::string::npos; at = script.find("*STOP ", at))
          script[at + 5] = '\t';
        return script;
      });
  const TDemoRun length = RunOnDisplay({(tree / "moxa-demo").string(), "--show-length"}, {}, 60.0,
                                       (tree / "data").string());
  ASSERT_EQ(length.Status, 0) << length.Output;
  // std::regex is avoided: GCC 12 warns inside its own code in sanitizer builds.
  const size_t at = length.Stdout.rfind("length ", 0);
  ASSERT_EQ(at, 0u) << length.Stdout;
  const std::string from = std::to_string(std::stod(length.Stdout.substr(at + 7)) - 1.5);

  const fs::path whole = testing::MakeTempDirectory("split-whole-end");
  const TDemoRun one = RunDemo({"--capture", whole.string(), "--fps", "10", "--from", from});
  ASSERT_EQ(one.Status, 0) << one.Output;
  const std::vector<fs::path> expected = FrameFiles(whole);
  ASSERT_EQ(expected.size(), 15u);

  const fs::path joined = testing::MakeTempDirectory("split-joined-end");
  const TDemoRun split = RunOnDisplay({kSplit, "-j", "2", "--demo", (tree / "moxa-demo").string(), "--fps", "10",
                                       "--from", from, "--capture", joined.string()});
  ASSERT_EQ(split.Status, 0) << split.Output;
  const std::vector<fs::path> got = FrameFiles(joined);
  ASSERT_EQ(got.size(), expected.size()) << split.Output;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].filename(), expected[i].filename());
    EXPECT_TRUE(FileBytes(got[i]) == FileBytes(expected[i])) << got[i].filename();
  }
}

// Each failure ends with a message saying what went wrong; status 2 only for
// a bad command line, 1 for the rest.
TEST(SplitCaptureTest, EachFailureSaysWhatAndBadCommandLinesEndWithTwo) {
  const fs::path noScript = ProgramWithScript([](const std::string&) { return std::string(); });
  fs::remove(noScript / "data" / "sync.vrb");
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Message;
  };
  const std::string demo = std::string(MOXA_BUILD_DIR) + "/moxa-demo";
  const std::vector<Case> cases = {
      {{"-j", "0", "--capture", "x"}, 2, "-j needs a whole number of at least 1, not '0'"},
      {{"--fps", "x", "--capture", "x"}, 2, "--fps needs a whole number from 1 to 1000, not 'x'"},
      {{"--from", "1e9", "--capture", "x"}, 2, "--from needs a time in seconds from 0 to 86400"},
      {{"--from", "1000", "--capture", "x"}, 2, "no frame from 1000 s to the end of the show at "},
      {{"--capture"}, 2, "--capture needs a value"},
      {{"--demo", (noScript / "moxa-demo").string(), "--capture", "x"}, 1, "Cannot open file sync.vrb"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kSplit};
    if (c.Arguments[0] != "--demo") argv.insert(argv.end(), {"--demo", demo});
    argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
    std::string joined;
    for (const std::string& argument : c.Arguments) joined += argument + " ";
    SCOPED_TRACE(joined);
    const TDemoRun run = RunOnDisplay(argv, {}, 60.0);
    EXPECT_EQ(run.Status, c.Status) << run.Output;
    EXPECT_EQ(run.Output.rfind("capture-parallel: ", 0), 0u) << run.Output;
    EXPECT_NE(run.Output.find(c.Message), std::string::npos) << run.Output;
  }
}

}  // namespace
}  // namespace moxa::capture_test
