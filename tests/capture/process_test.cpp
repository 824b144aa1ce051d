// The child process that capture feeds ffmpeg through: arguments reach the
// program untouched (no shell), and a child that stops reading is reported,
// not fatal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace moxa::platform {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ProcessTest, ArgumentsReachTheProgramLiterally) {
  const std::string dir = ::testing::TempDir() + "/process-args";
  std::filesystem::create_directories(dir);
  // Shell syntax in a name must stay part of the name.
  const std::string name = dir + "/a file; touch $(echo injected) `x` 'q'";
  {
    ChildProcess tee({"tee", name});
    // The child's standard output is ours; tee would echo into the test log, so
    // feed it a small text.
    ASSERT_TRUE(tee.Write("frame bytes\n", 12));
    EXPECT_EQ(tee.Finish(), 0);
  }
  EXPECT_EQ(ReadFile(name), "frame bytes\n");
  EXPECT_FALSE(std::filesystem::exists("injected"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST(ProcessTest, ExitStatusAndAChildThatStopsReading) {
  ChildProcess falseProgram({"false"});
  // `false` exits without reading: writing a large block fails instead of
  // raising SIGPIPE in the test process.
  const std::vector<char> block(1 << 20, 'x');
  bool ok = true;
  for (int i = 0; i < 8 && ok; ++i) ok = falseProgram.Write(block.data(), block.size());
  EXPECT_FALSE(ok);
  EXPECT_EQ(falseProgram.Finish(), 1);
  EXPECT_EQ(falseProgram.Finish(), 1);
  EXPECT_FALSE(falseProgram.Write("x", 1));
}

// What the process set for itself alone does not reach its children: they see
// each such variable as it was before (set or unset), and every other change.
TEST(ProcessTest, ChildrenGetTheEnvironmentLessTheProcesssOwnSettings) {
  setenv("MOXA_PROCESS_TEST_SET", "caller", 1);
  unsetenv("MOXA_PROCESS_TEST_UNSET");
  SetEnvironmentForThisProcessOnly("MOXA_PROCESS_TEST_SET", "own");
  SetEnvironmentForThisProcessOnly("MOXA_PROCESS_TEST_UNSET", "own");
  SetEnvironmentForThisProcessOnly("MOXA_PROCESS_TEST_UNSET", "own again");
  setenv("MOXA_PROCESS_TEST_LATER", "later", 1);
  EXPECT_STREQ(std::getenv("MOXA_PROCESS_TEST_UNSET"), "own again");
  const std::string seen = ::testing::TempDir() + "/process-environment";
  std::filesystem::remove(seen);
  {
    ChildProcess shell({"sh", "-c",
                        "printf '%s|%s|%s' \"${MOXA_PROCESS_TEST_SET-unset}\" \"${MOXA_PROCESS_TEST_UNSET-unset}\" "
                        "\"${MOXA_PROCESS_TEST_LATER-unset}\" > '" + seen + "'"});
    EXPECT_EQ(shell.Finish(), 0);
  }
  EXPECT_EQ(ReadFile(seen), "caller|unset|later");
}

TEST(ProcessTest, MissingProgramsAreErrors) {
  EXPECT_EQ(FindOnPath("moxa-no-such-program"), "");
  EXPECT_EQ(FindOnPath(""), "");
  EXPECT_NE(FindOnPath("tee"), "");
  EXPECT_EQ(FindOnPath("/bin/sh"), "/bin/sh");
  EXPECT_EQ(FindOnPath("/no/such/program"), "");
  EXPECT_THROW(ChildProcess({"moxa-no-such-program"}), Error);
  EXPECT_THROW(ChildProcess({}), Error);
}

}  // namespace
}  // namespace moxa::platform
