#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace moxa::app {
namespace {

using A = TCommandLine::TAction;

TEST(CommandLineTest, ParsesTheTable) {
  struct Case {
    std::vector<std::string> arguments;
    A action;
    bool debug;
    bool mute;
    std::string error;
  };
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
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    const TCommandLine result = ParseCommandLine(c.arguments);
    EXPECT_EQ(result.Action, c.action);
    EXPECT_EQ(result.Error, c.error);
    if (c.action != A::Fail) {
      EXPECT_EQ(result.Debug, c.debug);
      EXPECT_EQ(result.Mute, c.mute);
    }
  }
}

TEST(CommandLineTest, HelpIsTheUsageLineThenOneLinePerOption) {
  const std::string usage = UsageLine();
  EXPECT_EQ(usage.rfind("usage: moxa-demo", 0), 0u);
  EXPECT_EQ(usage.find('\n'), std::string::npos);
  std::istringstream help(HelpText());
  std::string line;
  ASSERT_TRUE(std::getline(help, line));
  EXPECT_EQ(line, usage);
  std::vector<std::string> described;
  while (std::getline(help, line)) {
    ASSERT_EQ(line.rfind("  --", 0), 0u) << line;
    described.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  for (const char* option : {"--help", "--version", "--debug", "--mute"})
    EXPECT_NE(std::find(described.begin(), described.end(), option), described.end()) << option;
  for (const std::string& option : described)
    EXPECT_NE(usage.find("[" + option), std::string::npos) << option;
}

}  // namespace
}  // namespace moxa::app
