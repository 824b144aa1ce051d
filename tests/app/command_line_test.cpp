/*
 * Runs tables of argument lists through the command line parser and compares the action, the
 * options and the exact error text. Refusal happens in two steps: ParseCommandLine answers Fail
 * for an unknown option or a bad value, and ValidateCommandLine returns a message for options that
 * do not go together. Tests that cover both steps validate only what parsed, and expect an empty
 * message for a good line. The argument lists leave out the program's name.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace moxa::app {
namespace {

using A = TCommandLine::TAction;

// Covers parsing alone. Names must match exactly, case included, and an option that takes no value
// refuses one written with an equals sign.
TEST(CommandLineTest, ParsesTheTable) {
  struct Case {
    std::vector<std::string> arguments;
    A action;
    bool debug;
    bool mute;
    std::string error;
    // Last and with a default, so that only the rows about it need to name it.
    bool fullscreen = false;
  };
  // An unknown option fails the line even with --help after it, and of --version and --help
  // together the expected action is Version, which comes first in that row.
  const std::vector<Case> cases = {
      {{}, A::Run, false, false, ""},
      {{"--debug"}, A::Run, true, false, ""},
      {{"--mute", "--debug"}, A::Run, true, true, ""},
      {{"--help"}, A::Help, false, false, ""},
      {{"--version"}, A::Version, false, false, ""},
      {{"--mute", "--version", "--help"}, A::Version, false, true, ""},
      {{"--frobnicate"}, A::Fail, false, false, "unknown option '--frobnicate'"},
      {{"--debug", "-x", "--help"}, A::Fail, false, false, "unknown option '-x'"},
      {{"show"}, A::Fail, false, false, "unknown option 'show'"},
      {{"--Mute"}, A::Fail, false, false, "unknown option '--Mute'"},
      {{"--fullscreen", "--mute"}, A::Run, false, true, "", true},
      {{"--fullscreen=yes"}, A::Fail, false, false, "unknown option '--fullscreen=yes'"},
  };
  for (const Case& c : cases) {
    // The joined arguments label each failure with its row, since all rows share the same checks.
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    const TCommandLine result = ParseCommandLine(c.arguments);
    EXPECT_EQ(result.Action, c.action);
    EXPECT_EQ(result.Error, c.error);
    // After a failure only the action and the error count; the flags in those rows are fillers.
    if (c.action != A::Fail) {
      EXPECT_EQ(result.Debug, c.debug);
      EXPECT_EQ(result.Mute, c.mute);
      EXPECT_EQ(result.Fullscreen, c.fullscreen);
    }
  }
}

TEST(CommandLineTest, HelpIsTheUsageLineThenOneLinePerOption) {
  const std::string usage = UsageLine();
  EXPECT_EQ(usage.rfind("usage: moxa-demo", 0), 0u);
  // The help's first line is compared with the whole usage text below, which can only match if
  // that text is a single line.
  EXPECT_EQ(usage.find('\n'), std::string::npos);
  std::istringstream help(HelpText());
  std::string line;
  ASSERT_TRUE(std::getline(help, line));
  EXPECT_EQ(line, usage);
  std::vector<std::string> described;
  while (std::getline(help, line)) {
    // A blank line or a description wrapped onto a second line fails here.
    ASSERT_EQ(line.rfind("  --", 0), 0u) << line;
    // Cuts the name out between the indent and the next space: in "  --mute  ..." that space is at
    // 8, so 6 characters from 2 give --mute.
    described.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  // Checked both ways: these options must be described, and whatever is described must also stand
  // in the usage line after an opening bracket. A new option added to the help alone therefore
  // fails.
  for (const char* option : {"--help", "--version", "--debug", "--mute", "--fullscreen"})
    EXPECT_NE(std::find(described.begin(), described.end(), option), described.end()) << option;
  for (const std::string& option : described)
    EXPECT_NE(usage.find("[" + option), std::string::npos) << option;
}

TEST(CommandLineTest, StartAndDevBelongToTheShowNotToACapture) {
  struct Case {
    std::vector<std::string> arguments;
    // Optional, so that no --start at all is told apart from --start 0.
    std::optional<double> start;
    bool dev;
    std::string error;  // of parsing, else of validation
  };
  // The word after --start is read as its value even when it begins with a dash, so -3 is refused
  // as a time and not as an unknown option.
  const std::vector<Case> cases = {
      {{"--start", "12.5"}, 12.5, false, ""},
      {{"--dev", "--start", "0"}, 0.0, true, ""},
      {{"--dev"}, std::nullopt, true, ""},
      {{"--start", "-3"}, std::nullopt, false,
       "--start needs a time in seconds from 0 to 86400 (like 12 or 12.5), not '-3'"},
      {{"--start", "1e3"}, std::nullopt, false,
       "--start needs a time in seconds from 0 to 86400 (like 12 or 12.5), not '1e3'"},
      {{"--start"}, std::nullopt, false, "--start needs a value"},
      {{"--capture", "/tmp/x", "--start", "3"}, 3.0, false, "--start is for the show; a capture starts at --from"},
      {{"--dev", "--capture", "/tmp/x"}, std::nullopt, true, "--dev cannot be combined with a capture"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    const TCommandLine result = ParseCommandLine(c.arguments);
    // A failed parse carries its own message, so validation is asked only when parsing succeeded.
    const std::string error = result.Action == A::Fail ? result.Error : ValidateCommandLine(result);
    EXPECT_EQ(error, c.error);
    if (result.Action == A::Fail) continue;
    // Rows that validation refuses are checked here too: parsing has already stored their values,
    // as with 3.0 beside --capture.
    EXPECT_EQ(result.Start, c.start);
    EXPECT_EQ(result.Dev, c.dev);
  }
}

// --show-length takes the capture's range options without an output; their
// values are checked as a capture's are, and --help still wins.
TEST(CommandLineTest, ShowLengthTakesTheRangeOfACapture) {
  struct Case {
    std::vector<std::string> arguments;
    // What parsing gives. A row that only validation refuses keeps ShowLength here, as with --to 4
    // before --from 5.
    A action;
    std::string error;  // of parsing, else of validation
  };
  // The bad --fps value fails the line on its own, but not when --help stands before it.
  const std::vector<Case> cases = {
      {{"--show-length"}, A::ShowLength, ""},
      {{"--show-length", "--fps", "20", "--from", "10", "--to", "12"}, A::ShowLength, ""},
      {{"--fps", "20", "--show-length"}, A::ShowLength, ""},
      {{"--show-length", "--fps", "x"}, A::Fail, "--fps needs a whole number from 1 to 1000, not 'x'"},
      {{"--show-length", "--from", "5", "--to", "4"}, A::ShowLength, "--to must be later than --from"},
      {{"--help", "--show-length", "--fps", "x"}, A::Help, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    const TCommandLine result = ParseCommandLine(c.arguments);
    EXPECT_EQ(result.Action, c.action);
    // Help has no error to compare, so its rows end here.
    if (result.Action == A::Help) continue;
    EXPECT_EQ(result.Action == A::Fail ? result.Error : ValidateCommandLine(result), c.error);
  }
}

// --analyse takes a file when one follows it (not an option), else analyses
// the soundtrack; it runs no show, so show and capture options beside it are
// an error, not ignored.
TEST(CommandLineTest, AnalyseTakesAnOptionalFileAndNoShowOptions) {
  struct Case {
    std::vector<std::string> arguments;
    A action;
    std::string file;
    std::string error;  // of parsing, else of validation
    bool debug = false;
  };
  const std::string noShow = "--analyse runs no show: it takes no show or capture options";
  // A second file name is taken for an unknown option. A file whose name starts with a dash has to
  // be given with a path, as in ./-odd.mp3. --debug is the one other option accepted beside
  // --analyse in these rows.
  const std::vector<Case> cases = {
      {{"--analyse"}, A::Analyse, "", ""},
      {{"--analyse", "song.mp3"}, A::Analyse, "song.mp3", ""},
      {{"--analyse", "--debug"}, A::Analyse, "", "", true},
      {{"--debug", "--analyse", "./-odd.mp3"}, A::Analyse, "./-odd.mp3", "", true},
      {{"--analyse", "a.mp3", "b.mp3"}, A::Fail, "", "unknown option 'b.mp3'"},
      {{"--analyse", "--dev"}, A::Analyse, "", noShow},
      {{"--start", "3", "--analyse"}, A::Analyse, "", noShow},
      {{"--analyse", "--mute"}, A::Analyse, "", noShow},
      {{"--analyse", "--capture", "/tmp/x"}, A::Analyse, "", noShow},
      {{"--analyse", "--fps", "30"}, A::Analyse, "", noShow},
      {{"--help", "--analyse"}, A::Help, "", ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    const TCommandLine result = ParseCommandLine(c.arguments);
    EXPECT_EQ(result.Action, c.action);
    if (result.Action == A::Help) continue;
    EXPECT_EQ(result.Action == A::Fail ? result.Error : ValidateCommandLine(result), c.error);
    // The expected file of a failed row is a filler, so it is not compared.
    if (result.Action == A::Fail) continue;
    EXPECT_EQ(result.AnalyseFile, c.file);
    EXPECT_EQ(result.Debug, c.debug);
  }
  // The inner brackets mark the file as optional. The spaces around the entry are part of the
  // match, so it must have neighbours on both sides in the usage line.
  EXPECT_NE(UsageLine().find(" [--analyse [FILE.mp3]] "), std::string::npos) << UsageLine();
}

// Every time on the command line is read one way: --start, --from and --to
// take and refuse the same values, and a refusal names the limits.
TEST(CommandLineTest, EveryTimeOptionTakesTheSameSeconds) {
  struct Case {
    std::string value;
    bool taken;
  };
  // The upper limit itself is allowed and half a second more is not. Exponents are refused even
  // when the number would be in range, and an empty value is refused as a bad time, quoted as ''.
  const std::vector<Case> cases = {{"0", true},      {"12.5", true},    {"86400", true}, {"86400.5", false},
                                   {"100000", false}, {"1e3", false},   {"-3", false},   {"", false}};
  for (const Case& c : cases) {
    for (const std::string option : {"--start", "--from", "--to"}) {
      SCOPED_TRACE(option + " '" + c.value + "'");
      std::vector<std::string> arguments = {option, c.value};
      // --from and --to set a capture's range, so they are tried beside one; --start belongs to
      // the show and stands alone.
      if (option != "--start") arguments.insert(arguments.begin(), {"--capture", "/tmp/x"});
      const TCommandLine result = ParseCommandLine(arguments);
      // Only parsing is asked: whether --to is later than --from is a matter for
      // ValidateCommandLine, so 0 can be taken for each option here.
      EXPECT_EQ(result.Action != A::Fail, c.taken) << result.Error;
      if (!c.taken) {
        EXPECT_EQ(result.Error, option + " needs a time in seconds from 0 to 86400 (like 12 or 12.5), not '" +
                                    c.value + "'");
      }
    }
  }
}

}  // namespace
}  // namespace moxa::app
