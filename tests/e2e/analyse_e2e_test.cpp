// `moxa-demo --analyse [FILE.mp3]`: the soundtrack's tempo, first beat and
// onsets as the program prints them, and its errors. No display: the
// analysis needs none.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";

struct TRun {
  std::optional<ExitStatus> status;
  std::string out, err;
};

TRun RunInDataFolder(const std::vector<std::string>& arguments) {
  const std::string folder = MakeTempDirectory("analyse");
  std::vector<std::string> argv = {kBinary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Program demo = Program::Start(argv, MOXA_DATA_DIR, {"DISPLAY", "WAYLAND_DISPLAY"}, folder + "/out", folder + "/err");
  TRun run;
  run.status = demo.Wait(60.0);
  run.out = ReadFile(folder + "/out");
  run.err = ReadFile(folder + "/err");
  return run;
}

// Without a file the soundtrack the show plays is analysed, the same as
// naming it: its tempo, its first beat at 0, and one line per onset with
// the onsets in order.
TEST(AnalyseCommand, PrintsTheSoundtracksTempoFirstBeatAndOnsets) {
  const TRun byDefault = RunInDataFolder({"--analyse"});
  ASSERT_TRUE(byDefault.status && byDefault.status->Exited) << DescribeExit(byDefault.status, byDefault.err);
  ASSERT_EQ(byDefault.status->Code, 0) << byDefault.err;
  EXPECT_EQ(byDefault.err, "");
  std::istringstream lines(byDefault.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  double bpm = 0.0;
  int end = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "tempo %lf BPM%n", &bpm, &end), 1) << line;
  EXPECT_EQ(static_cast<std::size_t>(end), line.size()) << line;
  EXPECT_EQ(line.find('.'), line.size() - 7) << "two decimals: " << line;
  EXPECT_NEAR(bpm, 120.0, 0.1);
  ASSERT_TRUE(std::getline(lines, line));
  double firstBeat = -1.0;
  char unit = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "first beat %lf %c", &firstBeat, &unit), 2) << line;
  EXPECT_EQ(unit, 's');
  EXPECT_NEAR(firstBeat, 0.0, 0.010);
  std::size_t onsets = 0;
  double previous = -1.0;
  while (std::getline(lines, line)) {
    double seconds = -1.0;
    end = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "onset %lf s%n", &seconds, &end), 1) << line;
    ASSERT_EQ(static_cast<std::size_t>(end), line.size()) << line;
    EXPECT_GT(seconds, previous) << line;
    previous = seconds;
    ++onsets;
  }
  EXPECT_GE(onsets, 117u);  // at least the kick drum's hits

  const TRun named = RunInDataFolder({"--analyse", "klumpa-song.mp3"});
  ASSERT_TRUE(named.status && named.status->Exited && named.status->Code == 0) << named.err;
  EXPECT_EQ(named.out, byDefault.out);
}

// Damage inside the file (8 KiB of zeros halfway) is read past: the same
// tempo, and one line on standard error saying what was skipped and where.
TEST(AnalyseCommand, DamageIsSkippedAndSaidInOneLine) {
  const std::string folder = MakeTempDirectory("analyse");
  std::string song = ReadFile(std::string(MOXA_DATA_DIR) + "/klumpa-song.mp3");
  ASSERT_GT(song.size(), 100000u);
  song.insert(song.size() / 2, std::string(8192, '\0'));
  const std::string damaged = folder + "/damaged.mp3";
  std::ofstream(damaged, std::ios::binary) << song;
  const TRun run = RunInDataFolder({"--analyse", damaged});
  ASSERT_TRUE(run.status && run.status->Exited) << DescribeExit(run.status, run.err);
  EXPECT_EQ(run.status->Code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("tempo 120.0", 0), 0u) << run.out;
  std::size_t skipped = 0;
  double at = 0.0;
  int end = 0;
  const std::string prefix = "moxa-demo: " + damaged + ": ";
  ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  ASSERT_EQ(std::sscanf(run.err.c_str() + prefix.size(),
                        "skipped %zu bytes that do not decode, in 1 place (the first at %lf s)\n%n", &skipped, &at,
                        &end),
            2)
      << run.err;
  EXPECT_EQ(prefix.size() + static_cast<std::size_t>(end), run.err.size()) << "one line: " << run.err;
  EXPECT_GE(skipped, 8192u);
  EXPECT_LE(skipped, 8192u + 2 * 523);
  EXPECT_NEAR(at, 45.0, 1.0);
}

// A file that cannot be read or decoded: one line on standard error, status
// 1; a show option beside --analyse is a command-line error, status 2.
TEST(AnalyseCommand, UnreadableFilesAndShowOptionsAreOneLineErrors) {
  const std::string folder = MakeTempDirectory("analyse");
  std::ofstream(folder + "/notes.mp3") << "these are notes, not MPEG audio\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--analyse", folder + "/missing.mp3"}, 1, "moxa-demo: Cannot open file " + folder + "/missing.mp3\n"},
      {{"--analyse", folder + "/notes.mp3"}, 1,
       "moxa-demo: Cannot analyse " + folder + "/notes.mp3: not MP3 data (nothing decodes)\n"},
      {{"--analyse", "--dev"}, 2, "moxa-demo: --analyse runs no show: it takes no show or capture options\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const TRun run = RunInDataFolder(c.arguments);
    ASSERT_TRUE(run.status && run.status->Exited) << DescribeExit(run.status, run.err);
    EXPECT_EQ(run.status->Code, c.status);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace moxa::testing
