// Saving the sync script: through a temporary file and a rename, keeping the
// previous version as sync.vrb~; a failed save changes nothing on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/sync_editor.h"
#include "app/sync_save.h"
#include "sync/demo_sync.h"

namespace moxa::app {
namespace {
namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Put(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class SyncSave : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/moxa-sync-save-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
    script_ = folder_ / "sync.vrb";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
  fs::path script_;
};

TEST_F(SyncSave, ReplacesTheScriptAndKeepsThePreviousVersion) {
  Put(script_, "first");
  ::chmod(script_.c_str(), 0640);
  TSaveResult saved = SaveText(script_, "second");
  ASSERT_TRUE(saved.Saved) << saved.Message;
  EXPECT_EQ(Contents(script_), "second");
  EXPECT_EQ(Contents(folder_ / "sync.vrb~"), "first");
  EXPECT_EQ(fs::status(script_).permissions() & fs::perms::all, fs::perms(0640));
  saved = SaveText(script_, "third");
  ASSERT_TRUE(saved.Saved) << saved.Message;
  EXPECT_EQ(Contents(script_), "third");
  EXPECT_EQ(Contents(folder_ / "sync.vrb~"), "second");
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"sync.vrb", "sync.vrb~"}));
}

TEST_F(SyncSave, AFirstSaveLeavesNoBackup) {
  ASSERT_TRUE(SaveText(script_, "new").Saved);
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"sync.vrb"}));
}

// In a child process that cannot write the folder (as root, the child gives
// up root first: root writes anywhere): 0 when the save failed as it must.
int SaveWhereNotAllowed(const fs::path& script) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
  const fs::path folder = script.parent_path();
  const TSaveResult saved = SaveText(script, "lost");
  const std::string expected =
      "Cannot save sync.vrb: cannot write " + (folder / ".sync.vrb.part").string() + " (Permission denied)";
  if (saved.Saved || saved.Message != expected) {
    std::fprintf(stderr, "message: %s\n", saved.Message.c_str());
    return 1;
  }
  const bool unchanged = Contents(script) == "kept" && Contents(folder / "sync.vrb~") == "older" &&
                         Names(folder) == std::set<std::string>{"sync.vrb", "sync.vrb~"};
  return unchanged ? 0 : 2;
}

TEST_F(SyncSave, AFolderThatCannotBeWrittenGivesTheErrorAndChangesNothing) {
  Put(script_, "kept");
  Put(folder_ / "sync.vrb~", "older");
  ::chmod(script_.c_str(), 0644);
  ::chmod((folder_ / "sync.vrb~").c_str(), 0644);
  ::chmod(folder_.c_str(), 0555);
  EXPECT_EXIT(std::_Exit(SaveWhereNotAllowed(script_)), ::testing::ExitedWithCode(0), "");
}

TEST_F(SyncSave, EditsSavedReadBackAndTheDiskCopyKnowsItsFile) {
  Put(script_,
      "*CHANNELS {\n  *CHANNEL {\n    *DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 }\n  }\n}\n"
      "*PARTS {\n  *PART { *NAME DOTS *START 0 *STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n}\n");
  sync::TMp3SyncTokenizer reader(script_.string());
  TDiskCopy disk(script_);
  TSyncEditor editor(reader.SyncModel, reader.Original);
  editor.SetSnapping(false);
  editor.SelectChannel(0);
  ASSERT_TRUE(editor.AddDot(200));
  ASSERT_TRUE(editor.Modified());

  const TSaveResult saved = SaveEdits(editor, disk);
  ASSERT_TRUE(saved.Saved) << saved.Message;
  EXPECT_TRUE(saved.Dropped.empty());
  EXPECT_FALSE(editor.Modified());
  EXPECT_FALSE(disk.ChangedOnDisk());
  EXPECT_EQ(Contents(script_),
            "*CHANNELS {\n  *CHANNEL {\n    *DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 }\n"
            "    *DOT { *FRAME 200 *QUANTITY 1 *VALUE 1 1 }\n  }\n}\n"
            "*PARTS {\n  *PART { *NAME DOTS *START 0 *STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n}\n");
  EXPECT_TRUE(sync::SameModel(sync::TMp3SyncTokenizer(script_.string()).SyncModel, reader.SyncModel));

  Put(script_, "someone else's edit");
  EXPECT_TRUE(disk.ChangedOnDisk());
  disk.Remember();
  EXPECT_FALSE(disk.ChangedOnDisk());
  fs::remove(script_);
  EXPECT_TRUE(disk.ChangedOnDisk());
}

}  // namespace
}  // namespace moxa::app
