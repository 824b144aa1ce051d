// Where the real program finds its data: the working directory, --data, the
// folder beside the program (an unpacked archive) and the install tree's
// share folder, in that order; and what it says when none holds the show.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_copies.h"
#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

namespace fs = std::filesystem;

struct TLayouts {
  fs::path Archive;    // <a>/moxa-demo with <a>/data
  fs::path Installed;  // <i>/bin/moxa-demo with <i>/share/moxa-demo
  fs::path Lone;       // <l>/moxa-demo and nothing else
};

const TLayouts& Layouts() {
  static const TLayouts layouts = [] {
    TLayouts made;
    const fs::path archive = fs::canonical(MakeTempDirectory("archive"));
    made.Archive = CopyProgram(archive);
    fs::create_directory_symlink(MOXA_DATA_DIR, archive / "data");
    const fs::path installed = fs::canonical(MakeTempDirectory("installed"));
    made.Installed = CopyProgram(installed / "bin");
    fs::create_directories(installed / "share");
    fs::create_directory_symlink(MOXA_DATA_DIR, installed / "share" / "moxa-demo");
    made.Lone = LoneProgram();
    return made;
  }();
  return layouts;
}

struct TRun {
  int Status = -1;
  std::string Out, Err;
};

TRun RunProgram(const fs::path& program, const std::string& folder, const std::vector<std::string>& arguments,
         const EnvironmentChanges& environment = {"DISPLAY", "WAYLAND_DISPLAY", "MOXA_DEBUG"}) {
  const std::string logs = MakeTempDirectory("logs");
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Program demo = Program::Start(argv, folder, environment, logs + "/out", logs + "/err");
  const std::optional<ExitStatus> status = demo.Wait(60.0);
  TRun run;
  run.Out = ReadFile(logs + "/out");
  run.Err = ReadFile(logs + "/err");
  if (status && status->Exited) run.Status = status->Code;
  return run;
}

// The data folder a run chose, from its debug line; empty for the working
// directory (no line).
std::string ChosenFolder(const std::string& errors) {
  const std::string mark = "Data folder: ";
  const size_t at = errors.find(mark);
  if (at == std::string::npos) return {};
  return errors.substr(at + mark.size(), errors.find('\n', at) - at - mark.size());
}

// --show-length reads the show's script as start-up does, without a display.
TEST(DataFolder, TheFirstPlaceHoldingTheScriptIsTheDataFolder) {
  const TLayouts& layouts = Layouts();
  const std::string empty = fs::canonical(MakeTempDirectory("empty")).string();
  const std::string build = fs::path(MOXA_DATA_DIR).parent_path().string();
  struct Case {
    const char* name;
    fs::path program;
    std::string folder;  // working directory
    std::vector<std::string> arguments;
    std::string chosen;  // empty: the working directory
  };
  const std::vector<Case> cases = {
      {"archive", layouts.Archive, empty, {}, layouts.Archive.parent_path().string() + "/data"},
      {"install tree", layouts.Installed, empty, {},
       layouts.Installed.parent_path().parent_path().string() + "/share/moxa-demo"},
      {"working directory first", layouts.Archive, MOXA_DATA_DIR, {}, ""},
      {"working directory before --data", layouts.Lone, MOXA_DATA_DIR, {"--data", empty}, ""},
      {"--data", layouts.Lone, empty, {"--data", MOXA_DATA_DIR}, MOXA_DATA_DIR},
      {"--data relative to the working directory", layouts.Lone, build, {"--data", "data"}, build + "/data"},
      {"--data before the archive's data", layouts.Archive, empty, {"--data", MOXA_DATA_DIR}, MOXA_DATA_DIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--show-length", "--debug"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const TRun run = RunProgram(c.program, c.folder, arguments);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.rfind("length 90\n", 0), 0u) << run.Out;
    EXPECT_EQ(ChosenFolder(run.Err), c.chosen) << run.Err;
  }
}

// No place holds the script: one message lists each folder looked in once,
// status 1. A --data folder without the script ends the search: the data
// beside the program is not taken in its place. --data naming no folder is a
// bad command line: one line, status 2.
TEST(DataFolder, WithoutTheScriptTheMessageListsWhereItLooked) {
  const TLayouts& layouts = Layouts();
  const std::string empty = fs::canonical(MakeTempDirectory("empty")).string();
  const std::string other = fs::canonical(MakeTempDirectory("other")).string();
  const std::string lone = layouts.Lone.parent_path().string();
  const std::string head = "moxa-demo: Cannot open file sync.vrb in any folder the show's data is looked for in:\n  ";
  struct Case {
    const char* name;
    fs::path program;
    std::string folder;
    std::vector<std::string> arguments;
    int status;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {"lone program", layouts.Lone, empty, {}, 1,
       head + empty + " (the working directory)\n  " + lone + "/data (beside the program)\n  " +
           fs::path(lone).parent_path().string() + "/share/moxa-demo (the installed data)\n"},
      {"started in the folder beside it", layouts.Lone, lone, {}, 1,
       head + lone + " (the working directory)\n  " + lone + "/data (beside the program)\n  " +
           fs::path(lone).parent_path().string() + "/share/moxa-demo (the installed data)\n"},
      {"--data without the script", layouts.Archive, empty, {"--data", other}, 1,
       head + empty + " (the working directory)\n  " + other + " (--data)\n"},
      {"--data is the working directory", layouts.Archive, empty, {"--data", "."}, 1,
       head + empty + " (the working directory)\n"},
      {"--data names no folder", layouts.Archive, empty, {"--data", other + "/missing"}, 2,
       "moxa-demo: --data needs a folder; '" + other + "/missing' is none\n"},
      {"--data names a file", layouts.Archive, MOXA_DATA_DIR, {"--data", "sync.vrb"}, 2,
       "moxa-demo: --data needs a folder; 'sync.vrb' is none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--show-length"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const TRun run = RunProgram(c.program, c.folder, arguments);
    EXPECT_EQ(run.Status, c.status);
    EXPECT_EQ(run.Err, c.errors);
    EXPECT_EQ(run.Out, "");
  }
}

// The show itself from an archive's data: a capture's output named relative
// to where the program was started lands there, not in the data folder; a
// model missing from that data folder ends start-up with the reader's
// message and the folder's name, status 1.
TEST(DataFolder, TheShowReadsTheFolderItFoundAndWritesWhereItWasStarted) {
  const fs::path partial = fs::canonical(MakeTempDirectory("partial"));
  const fs::path program = CopyProgram(partial);
  fs::create_directory(partial / "data");
  for (const fs::directory_entry& entry : fs::directory_iterator(MOXA_DATA_DIR))
    if (entry.path().filename() != "torusknot.ase")
      fs::create_symlink(entry.path(), partial / "data" / entry.path().filename());
  XServer server;
  const std::string empty = fs::canonical(MakeTempDirectory("empty")).string();

  const TRun good = RunProgram(Layouts().Archive, empty, {"--capture", "frames", "--to", "0.05"}, ShowEnvironment(server));
  EXPECT_EQ(good.Status, 0) << good.Err;
  EXPECT_TRUE(fs::is_regular_file(fs::path(empty) / "frames" / "frame-000000.png")) << good.Err;
  EXPECT_FALSE(fs::exists(fs::path(MOXA_DATA_DIR) / "frames"));

  const TRun broken = RunProgram(program, empty, {"--capture", "broken"}, ShowEnvironment(server));
  EXPECT_EQ(broken.Status, 1) << broken.Err;
  const std::string message =
      "Cannot open file torusknot.ase\n(the show's data folder: " + (partial / "data").string() + ")\n";
  ASSERT_GE(broken.Err.size(), message.size()) << broken.Err;
  EXPECT_EQ(broken.Err.substr(broken.Err.size() - message.size()), message) << broken.Err;
}

}  // namespace
}  // namespace moxa::testing
