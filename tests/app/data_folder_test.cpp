/*
 * Checks where the show's data is looked for and which folder is chosen. The fixture builds a real
 * directory tree, and Places turns it into the ordered list that DataPlaces makes. FindDataPlace
 * then answers with an index into that list, or throws when no place holds the script. Each
 * expected index therefore depends on the list's order and on whether a data option was given.
 * DataOptionError is checked by itself, on paths only.
 */
#include "app/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/support/program_runner.h"

namespace moxa::app {
namespace {

namespace fs = std::filesystem;

// A tree with the four places: work/, option/, bin/data/, share/moxa-demo/.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Canonical, so that root_ has no links or dot segments and the expected paths built from it
    // compare equal as they stand.
    root_ = fs::canonical(testing::MakeTempDirectory("places"));
    for (const char* folder : {"work", "option", "bin/data", "share/moxa-demo"}) fs::create_directories(root_ / folder);
  }
  void Script(const std::string& folder) { std::ofstream(root_ / folder / "sync.vrb") << "*PARTS { }\n"; }
  // An empty executable is passed on as an empty path; joined to root_ it would name a folder and
  // no longer mean "unknown".
  std::vector<TDataPlace> Places(bool withOption, const fs::path& executable = "bin") const {
    std::optional<fs::path> option;
    if (withOption) option = root_ / "option";
    return DataPlaces(root_ / "work", option, executable.empty() ? fs::path() : root_ / executable,
                      "../share/moxa-demo");
  }
  fs::path root_;
};

TEST_F(DataFolderTest, PlacesInSearchOrder) {
  const std::vector<TDataPlace> places = Places(false);
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].Folder, root_ / "work");
  EXPECT_EQ(places[1].Folder, root_ / "bin" / "data");
  EXPECT_EQ(places[2].Folder, root_ / "share" / "moxa-demo");  // ".." resolved
  const std::vector<TDataPlace> withOption = Places(true);
  ASSERT_EQ(withOption.size(), 2u);  // --data ends the search
  EXPECT_EQ(withOption[1].Folder, root_ / "option");
  EXPECT_EQ(Places(false, "").size(), 1u);  // no executable folder known
  EXPECT_EQ(DataPlaces("w", std::nullopt, "/opt/x", "").size(), 2u);  // no install layout
  EXPECT_EQ(DataPlaces("w", std::nullopt, "/opt/x/bin", "/usr/share/moxa-demo")[2].Folder,
            fs::path("/usr/share/moxa-demo"));
}

TEST_F(DataFolderTest, TheFirstPlaceHoldingTheScriptWins) {
  struct Case {
    std::vector<std::string> scripts;  // folders holding sync.vrb
    bool option;
    // An index into what Places returns: 1 is option/ when the option is given and bin/data/ when
    // it is not.
    size_t found;
  };
  const std::vector<Case> cases = {
      {{"work", "option", "bin/data", "share/moxa-demo"}, true, 0},
      {{"work", "bin/data"}, false, 0},
      {{"option", "bin/data"}, true, 1},
      {{"bin/data", "share/moxa-demo"}, false, 1},
      {{"share/moxa-demo"}, false, 2},
  };
  for (const Case& c : cases) {
    // Each case needs a tree without the scripts of the case before: work/ gets one in the first
    // case, and the third expects to find none there.
    SetUp();
    for (const std::string& folder : c.scripts) Script(folder);
    SCOPED_TRACE(c.scripts.front());
    EXPECT_EQ(FindDataPlace(Places(c.option)), c.found);
  }
}

// A folder named sync.vrb is no script; an unreadable script still chooses
// its folder (the reader then says what is wrong, as in the working directory).
TEST_F(DataFolderTest, AnyEntryButAFolderCountsAsTheScript) {
  fs::create_directory(root_ / "work" / "sync.vrb");
  Script("bin/data");
  fs::permissions(root_ / "bin" / "data" / "sync.vrb", fs::perms::none);
  EXPECT_EQ(FindDataPlace(Places(false)), 1u);
}

TEST_F(DataFolderTest, NoScriptAnywhereListsEachFolderOnce) {
  std::vector<TDataPlace> places = Places(false);
  // The working directory again, spelled differently and with another label; the message must show
  // it once, under its first label.
  places.insert(places.begin() + 1, {root_ / "work" / ".." / "work", "--data"});
  try {
    FindDataPlace(places);
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file sync.vrb in any folder the show's data is looked for in:\n  " + (root_ / "work").string() +
                  " (the working directory)\n  " + (root_ / "bin" / "data").string() + " (beside the program)\n  " +
                  (root_ / "share" / "moxa-demo").string() + " (the installed data)");
  }
}

TEST_F(DataFolderTest, DataOptionMustNameAFolder) {
  Script("work");
  // An empty string means the option is accepted.
  EXPECT_EQ(DataOptionError(root_ / "option"), "");
  EXPECT_EQ(DataOptionError(root_ / "missing"), "--data needs a folder; '" + (root_ / "missing").string() + "' is none");
  EXPECT_EQ(DataOptionError(root_ / "work" / "sync.vrb"),
            "--data needs a folder; '" + (root_ / "work" / "sync.vrb").string() + "' is none");
  EXPECT_EQ(DataOptionError(""), "--data needs a folder; '' is none");
}

}  // namespace
}  // namespace moxa::app
