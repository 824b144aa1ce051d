// Hostile and damaged data files met by the real program at start-up, on a
// private Xvfb server: each case of tests/e2e/hostile_files.txt (the table the
// Windows check under Wine reads too) in place of its file in a copy of the
// data folder. A file that stops start-up shows its message in an error box
// and on standard error and ends with status 1; a refused picture leaves the
// show running, with its reason on the debug channel.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";
const std::string kTable = std::string(MOXA_SOURCE_DIR) + "/tests/e2e/hostile_files.txt";

struct HostileFile {
  std::string Name;
  std::string File;
  int Status = -1;
  std::string Message;
  std::string Bytes;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The table's escapes (\\ \n \r \t \0 \xHH); false on any other backslash.
bool Unescape(const std::string& text, std::string* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': *out += '\\'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case '0': *out += '\0'; break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        *out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// The cases of the table; a line it cannot read is named in `problem`.
std::vector<HostileFile> ReadTable(std::istream& in, std::string* problem) {
  std::vector<HostileFile> cases;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    bool good = true;
    if (key == "case")
      cases.emplace_back().Name = value;
    else if (cases.empty())
      good = false;
    else if (key == "file")
      cases.back().File = value;
    else if (key == "status" && (value == "0" || value == "1"))
      cases.back().Status = value[0] - '0';
    else if (key == "message")
      cases.back().Message = value;
    else if (key == "text")
      good = Unescape(value + "\\n", &cases.back().Bytes);
    else if (key == "bytes")
      good = Unescape(value, &cases.back().Bytes);
    else
      good = false;
    if (!good) {
      *problem = kTable + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
      return {};
    }
  }
  for (const HostileFile& c : cases)
    if (c.File.empty() || c.Status < 0 || c.Message.empty()) *problem = "case \"" + c.Name + "\" is incomplete";
  return cases;
}

bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string each; std::getline(lines, each);)
    if (each == line) return true;
  return false;
}

class HostileFilesEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<XServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  // Without the program or its data nothing here was checked: that is a
  // failure (a skip would show green where CI checked nothing).
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBinary)) << "no " << kBinary << " (build moxa-demo first)";
    ASSERT_TRUE(fs::exists(fs::path(MOXA_DATA_DIR) / "sync.vrb")) << "the build has made no data in " << MOXA_DATA_DIR;
  }

  static EnvironmentChanges Environment() {
    EnvironmentChanges environment = ShowEnvironment(*server_);
    WithoutChildLeakCheck(&environment);
    return environment;
  }

  // Starts the program in a copy of the data folder with the case's file in place.
  static Program Start(const HostileFile& c, const std::string& errors) {
    const std::string folder = MakeTempDirectory("hostile");
    fs::copy(MOXA_DATA_DIR, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(fs::path(folder) / c.File, std::ios::binary | std::ios::trunc) << c.Bytes;
    return Program::Start({kBinary, "--debug"}, folder, Environment(), "", errors);
  }

  // Status 1: the error box, closed with Return.
  static void CloseErrorBox(Program& demo, const std::string& errors) {
    const std::optional<WindowInfo> box = WaitForWindow(server_->Environment(), "Error", 120.0, &demo);
    ASSERT_TRUE(box) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
    RunTool({"xdotool", "windowfocus", "--sync", box->Id, "key", "Return"}, server_->Environment());
  }

  // Status 0: the show's first frame, then Escape.
  static void EscapeFromTheShow(Program& demo, const std::string& errors) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!HasLine(ReadFile(errors), "First frame of the show presented")) {
      ASSERT_TRUE(demo.Running()) << "ended before the show; " << DescribeExit(demo.Wait(0.0), ReadFile(errors));
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "no first frame within 120 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::optional<WindowInfo> window = WaitForWindow(server_->Environment(), "Moxa demo", 60.0, &demo);
    ASSERT_TRUE(window) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
    RunTool({"xdotool", "windowfocus", "--sync", window->Id, "key", "Escape"}, server_->Environment());
  }

  static std::unique_ptr<XServer> server_;
};

std::unique_ptr<XServer> HostileFilesEndToEnd::server_;

TEST(HostileFilesTable, ReadsCasesAndRefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    std::string text;
    size_t cases;  // when readable
    std::string bytes;
    bool readable;
  };
  const std::string head = "# a comment\n\ncase one\nfile sync.vrb\nstatus 1\nmessage m\n";
  const std::vector<Case> cases = {
      {"text and bytes", head + "text a\\tb\nbytes \\x00\\xfF\\\\\\0\n", 1, std::string("a\tb\n\0\xff\\\0", 8), true},
      {"a line before any case", "file sync.vrb\n" + head, 0, "", false},
      {"an unknown key", head + "size 12\n", 0, "", false},
      {"a status other than 0 or 1", head + "status 2\n", 0, "", false},
      {"a short hex escape", head + "bytes \\x4\n", 0, "", false},
      {"an unknown escape", head + "bytes \\q\n", 0, "", false},
      {"a backslash at the end", head + "bytes a\\\n", 0, "", false},
      {"a case without its message", "case two\nfile a.tga\nstatus 0\n", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    std::string problem;
    const std::vector<HostileFile> table = ReadTable(in, &problem);
    EXPECT_EQ(problem.empty(), c.readable) << problem;
    if (!c.readable) continue;
    ASSERT_EQ(table.size(), c.cases);
    EXPECT_EQ(table[0].Bytes, c.bytes);
  }
}

TEST_F(HostileFilesEndToEnd, EachFileEndsWithItsStatusAndMessage) {
  std::ifstream in(kTable);
  ASSERT_TRUE(in) << "cannot open " << kTable;
  std::string problem;
  const std::vector<HostileFile> table = ReadTable(in, &problem);
  ASSERT_TRUE(problem.empty()) << problem;
  ASSERT_FALSE(table.empty());
  for (const HostileFile& c : table) {
    SCOPED_TRACE(c.Name);
    const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
    Program demo = Start(c, errors);
    if (c.Status == 1)
      CloseErrorBox(demo, errors);
    else
      EscapeFromTheShow(demo, errors);
    if (HasFatalFailure()) return;
    const std::optional<ExitStatus> status = demo.Wait(60.0);
    ASSERT_TRUE(status) << "no end within 60 s; " << DescribeExit(status, ReadFile(errors));
    EXPECT_TRUE(status->Exited && status->Code == c.Status) << DescribeExit(status, ReadFile(errors));
    EXPECT_TRUE(HasLine(ReadFile(errors), c.Message)) << "no line \"" << c.Message << "\" in:\n"
                                                      << ReadFile(errors).substr(0, 3000);
  }
}

}  // namespace
}  // namespace moxa::testing
