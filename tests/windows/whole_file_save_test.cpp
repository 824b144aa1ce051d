// Saving through a temporary file on every target (it runs here and,
// cross-compiled, under Wine, where the wide Win32 calls do the work): a file
// is made and replaced whole under names in any script, nothing is left
// beside it, and a write-protected file is not saved over.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/png_writer.h"
#include "platform/whole_file_save.h"

namespace moxa::platform {
namespace {
namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().u8string());
  return names;
}

fs::path FreshFolder(const std::string& name) {
  const fs::path folder = fs::path(::testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Names are UTF-8 in the program: one outside ASCII and any code page must
// reach the system as itself, for the saved file and its temporary file.
TEST(WholeFileSaveTest, AFileIsMadeAndReplacedWholeUnderItsOwnName) {
  struct Case {
    const char* What;
    std::string Name;  // UTF-8
    TFlush Flush;
  };
  const Case cases[] = {
      {"ASCII, flushed", "sync.vrb", TFlush::Now},
      {"ASCII, flushed later", "frame-000001.png", TFlush::Later},
      {"accents, Greek and CJK", "Gr\xC3\xBC\xC3\x9F" "e \xCE\xB1\xCE\xB2 \xE6\x97\xA5\xE6\x9C\xAC.vrb", TFlush::Now},
  };
  const fs::path folder = FreshFolder("whole-file-save");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    const std::string path = (folder / fs::u8path(c.Name)).u8string();
    WriteFileBytes(path, std::vector<uint8_t>(5000, 'x'), c.Flush);
    EXPECT_EQ(Contents(fs::u8path(path)), std::string(5000, 'x'));
    SaveWholeFile(fs::u8path(path), "shorter", c.Flush);
    EXPECT_EQ(Contents(fs::u8path(path)), "shorter");
    EXPECT_EQ(Names(folder), std::vector<std::string>{c.Name}) << "one file, no temporary file beside it";
  }
  try {
    SaveWholeFile(folder / "no-such-folder" / "x.vrb", "lost");
    ADD_FAILURE() << "a file in a missing folder was written";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find(".x.vrb.part"), std::string::npos) << error.what();
  }
}

// The folder allows the rename, but the file says it is not to be written
// (on Windows its read-only attribute): it is refused and left alone. Only
// Linux's root may write anything, so there it is saved.
TEST(WholeFileSaveTest, AWriteProtectedFileIsNotSavedOver) {
#ifdef _WIN32
  const bool mayWriteAnything = false;
#else
  const bool mayWriteAnything = ::geteuid() == 0;
#endif
  const fs::path folder = FreshFolder("whole-file-save-protected");
  const fs::path file = folder / "sync.vrb";
  std::ofstream(file, std::ios::binary) << "kept";
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  bool saved = true;
  try {
    SaveWholeFile(file, "lost");
  } catch (const Error& error) {
    saved = false;
    EXPECT_NE(std::string(error.what()).find("sync.vrb is write-protected ("), std::string::npos) << error.what();
  }
  EXPECT_EQ(saved, mayWriteAnything);
  EXPECT_EQ(Contents(file), saved ? "lost" : "kept");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"sync.vrb"});
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace moxa::platform
