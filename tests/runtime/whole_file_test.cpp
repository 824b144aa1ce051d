// Reading a whole file against a limit: what is read is the file, byte for
// byte, across the reader's pieces; the limit is kept to the byte; a missing
// file is told apart.
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace moxa::platform {
namespace {

class WholeFileTest : public ::testing::Test {
 protected:
  // The file is named after the running test, so tests of this fixture do not touch each other's
  // file when run at the same time.
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() /
             ("moxa_whole_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                .string();
  }
  // Removing a path that does not exist is no error, which the missing-file test relies on because
  // it writes nothing.
  void TearDown() override { std::filesystem::remove(path_); }

  void Write(const std::vector<uint8_t>& bytes) {
    // Truncating keeps the tail of a longer case out of a shorter one: 100 bytes follow 101 in the
    // table below.
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
  }

  std::string path_;
};

std::vector<uint8_t> Pattern(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  // The product alone repeats every 256 bytes; the shifted index adds one every 64 KiB, so such
  // pieces swapped or read twice show up. Byte 0 is 0 and byte 65536 is 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 16));
  return bytes;
}

TEST_F(WholeFileTest, TheLimitIsKeptToTheByteAndWhatIsReadIsTheFile) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    std::size_t fileSize;
    std::size_t maxBytes;
    WholeFileStatus status;
  };
  // A limit equal to the size passes and one byte short fails, both for small files and for
  // 3145733 bytes; an empty file counts as read.
  const Case cases[] = {
      {0, 100, WholeFileStatus::Read},
      {100, 100, WholeFileStatus::Read},
      {101, 100, WholeFileStatus::TooLarge},
      {100, 0, WholeFileStatus::TooLarge},
      {3 * kMiB + 5, 4 * kMiB, WholeFileStatus::Read},  // several of the reader's pieces
      {3 * kMiB + 5, 3 * kMiB + 5, WholeFileStatus::Read},
      {3 * kMiB + 5, 3 * kMiB + 4, WholeFileStatus::TooLarge},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> written = Pattern(c.fileSize);
    Write(written);
    std::vector<uint8_t> bytes = {1, 2, 3};  // what was there before goes
    EXPECT_EQ(ReadWholeFile(path_, c.maxBytes, bytes), c.status) << c.fileSize << " bytes, limit " << c.maxBytes;
    if (c.status == WholeFileStatus::Read)
      EXPECT_TRUE(bytes == written) << c.fileSize << " bytes, limit " << c.maxBytes;
    else
      EXPECT_TRUE(bytes.empty()) << c.fileSize << " bytes, limit " << c.maxBytes;
  }
}

TEST_F(WholeFileTest, AMissingFileCannotBeOpened) {
  std::vector<uint8_t> bytes = {1};
  EXPECT_EQ(ReadWholeFile(path_ + "_missing", 100, bytes), WholeFileStatus::CannotOpen);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace moxa::platform
