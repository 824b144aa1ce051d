// The manual page's EXIT STATUS section names, for every mode, the statuses
// it ends with; each case here runs the real program into one of them and
// checks both the status and that the page gives it for that mode. A mode's
// paragraph gives a status as a clause that starts with its number ("0 when
// ...; 1 when ...").
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";

// roff's minus, "\\-", as the reader sees it. (No std::regex here: GCC 12
// warns inside libstdc++'s regex in the sanitizer build, and warnings are
// errors in CI.)
std::string Printed(std::string roff) {
  for (size_t at = roff.find("\\-"); at != std::string::npos; at = roff.find("\\-", at + 1)) roff.replace(at, 2, "-");
  return roff;
}

// Whether `text` gives `status` as a statement of its own: at its start or
// after "; ", followed by a space or a full stop.
bool GivesStatus(const std::string& text, int status) {
  const std::string number = std::to_string(status);
  for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
    const bool starts = at == 0 || (at >= 2 && text.compare(at - 2, 2, "; ") == 0);
    const size_t end = at + number.size();
    if (starts && end < text.size() && (text[end] == ' ' || text[end] == '.')) return true;
  }
  return false;
}

// The section's tagged paragraphs: the tag as printed (roff's "\-" a hyphen)
// and the text under it on one line.
std::vector<std::pair<std::string, std::string>> ExitStatusParagraphs() {
  std::ifstream file(std::string(MOXA_SOURCE_DIR) + "/packaging/moxa-demo.1");
  EXPECT_TRUE(file) << "packaging/moxa-demo.1";
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t start = page.find("\n.SH EXIT STATUS\n");
  EXPECT_NE(start, std::string::npos) << "the page has no EXIT STATUS section";
  std::istringstream section(page.substr(start + 1, page.find("\n.SH ", start + 1) - start));
  std::vector<std::pair<std::string, std::string>> paragraphs;
  for (std::string line; std::getline(section, line);) {
    if (line == ".TP" && std::getline(section, line)) {
      paragraphs.push_back({Printed(line), ""});
    } else if (!paragraphs.empty() && line.rfind(".SH", 0) != 0) {
      paragraphs.back().second += (line[0] == '.' ? line.substr(line.find(' ') + 1) : line) + " ";
    }
  }
  return paragraphs;
}

bool PageGives(const std::string& mode, int status) {
  for (const auto& [tag, text] : ExitStatusParagraphs()) {
    if (tag == mode) return GivesStatus(text, status);
  }
  ADD_FAILURE() << "no paragraph \"" << mode << "\" in EXIT STATUS";
  return false;
}

TEST(ExitStatus, EveryModeEndsWithTheStatusesTheManualPageGives) {
  XServer server;
  EnvironmentChanges display = ShowEnvironment(server);
  WithoutChildLeakCheck(&display);
  EnvironmentChanges noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy"};
  WithoutChildLeakCheck(&noDisplay);
  const std::string folder = MakeTempDirectory("exit-status");
  const std::string empty = MakeTempDirectory("empty");
  enum TWhere { kNoDisplay, kEmptyFolder, kDisplay, kEscape };  // kEscape: Escape once the window is up
  struct Case {
    const char* mode;  // the page's tag
    std::vector<std::string> arguments;
    TWhere where;
    int status;
  };
  const std::string show = "The show and dev mode";
  const std::string capture = "Capture (--capture, --video, --contact-sheet)";
  const std::vector<Case> cases = {
      {"--help, --version", {"--help"}, kNoDisplay, 0},
      {"--help, --version", {"--version"}, kNoDisplay, 0},
      {"Every mode", {"--no-such-option"}, kNoDisplay, 2},
      {"Every mode", {"--capture", folder + "/a", "--fps", "0"}, kNoDisplay, 2},
      {"Every mode", {"--dev", "--data", folder + "/no-such-folder"}, kNoDisplay, 2},
      {"--show-length", {"--show-length"}, kNoDisplay, 0},
      {"--show-length", {"--show-length", "--data", empty}, kEmptyFolder, 1},
      {"--analyse", {"--analyse", folder + "/no-such.mp3"}, kNoDisplay, 1},
      {show.c_str(), {"--start", "10"}, kEscape, 0},
      {show.c_str(), {}, kNoDisplay, 1},
      {show.c_str(), {"--dev"}, kNoDisplay, 1},
      {capture.c_str(), {"--capture", folder + "/frames", "--from", "10", "--to", "10.05"}, kDisplay, 0},
      {capture.c_str(), {"--capture", "/proc/moxa-frames", "--from", "10", "--to", "10.05"}, kDisplay, 1},
      {capture.c_str(), {"--capture", folder + "/frames", "--to", "0.05"}, kNoDisplay, 1},
  };
  for (const Case& c : cases) {
    std::string line = c.mode;
    for (const std::string& argument : c.arguments) line += " " + argument;
    SCOPED_TRACE(line);
    std::vector<std::string> argv = {kBinary};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const std::string errors = folder + "/stderr.txt";
    const bool withDisplay = c.where == kDisplay || c.where == kEscape;
    Program demo = Program::Start(argv, c.where == kEmptyFolder ? empty : MOXA_DATA_DIR,
                                  withDisplay ? display : noDisplay, "", errors);
    if (c.where == kEscape) {
      const std::optional<WindowInfo> window = WaitForWindow(server.Environment(), "Moxa demo", 60.0, &demo);
      ASSERT_TRUE(window) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
      PressKeys(server.Environment(), window->Id, {"Escape"});
    }
    const std::optional<ExitStatus> status = demo.Wait(60.0);
    ASSERT_TRUE(status && status->Exited) << DescribeExit(status, ReadFile(errors));
    EXPECT_EQ(status->Code, c.status) << ReadFile(errors);
    EXPECT_TRUE(PageGives(c.mode, c.status)) << "the page does not give " << c.status << " for " << c.mode;
  }
}

}  // namespace
}  // namespace moxa::testing
