// Names outside ASCII at the Windows edge (run cross-compiled under Wine):
// the program's UTF-8 text becomes the wide names the system takes, so a
// file written under a name in Latin, Greek or CJK letters is found by the
// system under exactly that name, and names read from the system come back
// as the same UTF-8.
#include <gtest/gtest.h>

// Windows builds only: the Linux build compiles this folder too.
#if defined(_WIN32)
#include "platform/windows/win32.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "platform/utf8_path.h"

namespace moxa::platform {
namespace {

struct Name {
  const char* script;
  std::string utf8;
  std::wstring wide;
};

const std::vector<Name>& Names() {
  static const std::vector<Name> names = {
      {"Latin", "T\xC3\xA9l\xC3\xA9" "chargements \xC3\xBC", L"T\u00E9l\u00E9chargements \u00FC"},
      {"Greek", "\xCE\xB5\xCE\xB9\xCE\xBA\xCF\x8C\xCE\xBD\xCE\xB5\xCF\x82",
       L"\u03B5\u03B9\u03BA\u03CC\u03BD\u03B5\u03C2"},
      {"CJK", "\xE7\x94\xBB\xE5\x83\x8F", L"\u753B\u50CF"},
      {"beyond the BMP", "\xF0\x9F\x8E\xB5", L"\U0001F3B5"},
  };
  return names;
}

TEST(WideNamesTest, Utf8AndWideTextConvertBothWays) {
  for (const Name& name : Names()) {
    SCOPED_TRACE(name.script);
    EXPECT_EQ(windows::WideFromUtf8(name.utf8), name.wide);
    EXPECT_EQ(windows::Utf8FromWide(name.wide), name.utf8);
    EXPECT_EQ(PathFromUtf8(name.utf8).wstring(), name.wide);
    EXPECT_EQ(Utf8FromPath(std::filesystem::path(name.wide)), name.utf8);
  }
  // What is not UTF-8 is replaced, not dropped or passed through.
  EXPECT_EQ(windows::WideFromUtf8("a\xFF" "b"), L"a\uFFFD" "b");
}

// The PNG writer (capture's frames and contact sheet) and the folder it
// writes into, named by UTF-8 text: the system sees the wide names.
TEST(WideNamesTest, FilesAreWrittenUnderTheirWideNames) {
  const std::filesystem::path base = std::filesystem::temp_directory_path() / L"moxa-wide-names";
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  for (const Name& name : Names()) {
    SCOPED_TRACE(name.script);
    const std::string folder = Utf8FromPath(base) + "\\" + name.utf8;
    std::filesystem::create_directories(PathFromUtf8(folder));
    WriteFileBytes(folder + "\\" + name.utf8 + ".png", {1, 2, 3});
    const std::wstring wide = base.wstring() + L"\\" + name.wide + L"\\" + name.wide + L".png";
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(std::filesystem::file_size(wide), 3u);
  }
  std::vector<std::wstring> listed;
  for (const auto& entry : std::filesystem::directory_iterator(base)) listed.push_back(entry.path().filename());
  EXPECT_EQ(listed.size(), Names().size());
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace moxa::platform

#endif  // _WIN32
