// Saving the sync script: through a temporary file, flushed, and a rename,
// keeping the previous version as sync.vrb~; a failed save changes nothing on
// disk; a change made on disk by someone else is not saved over unasked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// In a child process that may not write what the case protects (as root, the
// child gives up root first: root writes anywhere): 0 when the save failed
// with `expected` and changed nothing.
int SaveWhereNotAllowed(const fs::path& script, const std::string& expected) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
  const fs::path folder = script.parent_path();
  const TSaveResult saved = SaveText(script, "lost");
  if (saved.Saved || saved.Message != expected) {
    std::fprintf(stderr, "message: %s\n", saved.Message.c_str());
    return 1;
  }
  const bool unchanged = Contents(script) == "kept" && Contents(folder / "sync.vrb~") == "older" &&
                         Names(folder) == std::set<std::string>{"sync.vrb", "sync.vrb~"};
  return unchanged ? 0 : 2;
}

// A rename needs only the folder's permission: a write-protected script
// would be replaced (and keep its protection) unless the save refuses it.
TEST_F(SyncSave, WhatMayNotBeWrittenGivesTheErrorAndChangesNothing) {
  struct Case {
    const char* What;
    mode_t Folder, Script;
    std::string Expected;
  };
  const Case cases[] = {
      {"a folder that cannot be written", 0555, 0666,
       "Cannot save sync.vrb: cannot write " + (folder_ / ".sync.vrb~.part").string() + " (Permission denied)"},
      {"a write-protected script in a folder that can", 0777, 0444,
       "Cannot save sync.vrb: " + script_.string() + " is write-protected (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ::chmod(folder_.c_str(), 0755);
    Put(script_, "kept");
    Put(folder_ / "sync.vrb~", "older");
    ::chmod(script_.c_str(), c.Script);
    ::chmod((folder_ / "sync.vrb~").c_str(), c.Script);
    ::chmod(folder_.c_str(), c.Folder);
    EXPECT_EXIT(std::_Exit(SaveWhereNotAllowed(script_, c.Expected)), ::testing::ExitedWithCode(0), "");
  }
}

// A link is saved through: the file it leads to gets the text and the link
// stays a link, also when the file is not there yet. The saved file keeps
// the mode, owner and group it had (another owner only root may set: as
// root the file is given away first).
TEST_F(SyncSave, ALinkIsSavedThroughAndTheFileKeepsItsModeOwnerAndGroup) {
  fs::create_directory(folder_ / "elsewhere");
  struct Case {
    const char* What;
    fs::path Link;  // what sync.vrb points to
    bool TargetExists;
  };
  const Case cases[] = {
      {"a relative link", "elsewhere/real.vrb", true},
      {"an absolute link", folder_ / "elsewhere" / "absolute.vrb", true},
      {"a dangling link", "elsewhere/not-yet.vrb", false},
  };
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(script_);
    fs::create_symlink(c.Link, script_);
    const fs::path target = c.Link.is_absolute() ? c.Link : folder_ / c.Link;
    if (c.TargetExists) {
      Put(target, "before");
      ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
      ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    }
    const TSaveResult saved = SaveText(script_, "after");
    ASSERT_TRUE(saved.Saved) << saved.Message;
    EXPECT_TRUE(fs::is_symlink(script_));
    EXPECT_EQ(Contents(target), "after");
    if (c.TargetExists) {
      struct stat info {};
      ASSERT_EQ(::stat(target.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0604u);
      EXPECT_EQ(info.st_uid, owner);
      EXPECT_EQ(info.st_gid, group);
      EXPECT_EQ(Contents(target.string() + "~"), "before");
    }
  }
}

// Calls to the C library's fsync and rename, recorded (with the path an
// fsync'd descriptor names) while a test listens; both go on to the real
// calls. The program's code links to these, being in the same executable.
std::vector<std::string>* g_fileCalls = nullptr;

std::string PathOfDescriptor(int fd) {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? "?" : path.string();
}

}  // namespace
}  // namespace moxa::app

extern "C" int fsync(int fd) {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
  if (moxa::app::g_fileCalls) moxa::app::g_fileCalls->push_back("fsync " + moxa::app::PathOfDescriptor(fd));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  using Real = int (*)(const char*, const char*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
  if (moxa::app::g_fileCalls) moxa::app::g_fileCalls->push_back(std::string("rename ") + from + " " + to);
  return real(from, to);
}

namespace moxa::app {
namespace {

// A crash (a power cut) keeps what reached the disk: the temporary file's
// bytes must be there before the rename points the name at them, and the
// folder's entry after it, or the name can be left on an empty file.
TEST_F(SyncSave, ASaveFlushesEachFileBeforeItsRenameAndTheFolderAfter) {
  Put(script_, "first");
  const std::string folder = fs::canonical(folder_).string();
  std::vector<std::string> calls;
  g_fileCalls = &calls;
  const TSaveResult saved = SaveText(script_, "second");
  g_fileCalls = nullptr;
  ASSERT_TRUE(saved.Saved) << saved.Message;
  const std::vector<std::string> expected = {
      "fsync " + folder + "/.sync.vrb~.part",
      "rename " + (folder_ / ".sync.vrb~.part").string() + " " + (folder_ / "sync.vrb~").string(),
      "fsync " + folder,
      "fsync " + folder + "/.sync.vrb.part",
      "rename " + (folder_ / ".sync.vrb.part").string() + " " + script_.string(),
      "fsync " + folder,
  };
  EXPECT_EQ(calls, expected);
}

// Saves killed at random moments (SIGKILL, nothing of the process runs
// after it): the script and its backup are always one whole version.
TEST_F(SyncSave, AKilledSaveLeavesTheWholeOldOrTheWholeNewScript) {
  // Large enough that a kill often lands inside a write.
  const std::string versions[] = {std::string(300000, 'a') + "\n", std::string(200000, 'b') + "\n"};
  Put(script_, versions[0]);
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> microseconds(0, 20000);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int save = 0;; ++save) SaveText(script_, versions[save % 2]);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const fs::path& file : {script_, folder_ / "sync.vrb~"}) {
      if (!fs::exists(file)) continue;  // no backup before the first save
      const std::string text = Contents(file);
      ASSERT_TRUE(text == versions[0] || text == versions[1])
          << file << " holds " << text.size() << " bytes after round " << round;
    }
  }
}

// A change made on disk since the script was read is not saved over unasked;
// saved over when allowed, it is named and kept as the backup.
TEST_F(SyncSave, AChangeOnDiskIsNotSavedOverUnaskedAndIsNamedWhenItIs) {
  const std::string script =
      "*CHANNELS {\n  *CHANNEL {\n    *DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 }\n  }\n}\n"
      "*PARTS {\n  *PART { *NAME DOTS *START 0 *STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n}\n";
  const std::string outside = "*CHANNELS {\n  *CHANNEL {\n    *DOT { *FRAME 300 *QUANTITY 1 *VALUE 1 1 }\n";
  struct Case {
    const char* What;
    std::function<void()> Change;
    std::string Named;
  };
  const Case cases[] = {
      {"a line changed", [&] { Put(script_, outside + script.substr(outside.size())); }, "line 3 changed"},
      {"lines added", [&] { Put(script_, script + "\n\n"); }, "lines 9-10 changed"},
      {"lines taken out", [&] { Put(script_, script.substr(0, script.find("*PARTS"))); }, "lines taken out after line 5"},
      {"deleted", [&] { fs::remove(script_); }, "deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Put(script_, script);
    sync::TMp3SyncTokenizer reader(script_.string());
    TDiskCopy disk(script_);
    TSyncEditor editor(reader.SyncModel, reader.Original);
    editor.SetSnapping(false);
    editor.SelectChannel(0);
    ASSERT_TRUE(editor.AddDot(200));
    c.Change();
    const std::string onDisk = fs::exists(script_) ? Contents(script_) : "";

    TSaveResult saved = SaveEdits(editor, disk, TOverwrite::Refuse);
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.OutsideChange, c.Named);
    EXPECT_EQ(fs::exists(script_) ? Contents(script_) : "", onDisk);
    EXPECT_TRUE(editor.Modified());

    saved = SaveEdits(editor, disk, TOverwrite::Allow);
    ASSERT_TRUE(saved.Saved) << saved.Message;
    EXPECT_EQ(saved.OutsideChange, c.Named);
    EXPECT_EQ(Contents(script_).find("*FRAME 200") != std::string::npos, true);
    if (c.Named != "deleted") {
      EXPECT_EQ(Contents(folder_ / "sync.vrb~"), onDisk) << "the version saved over is the backup";
    }
    EXPECT_FALSE(disk.OutsideChange());
    EXPECT_TRUE(SaveEdits(editor, disk, TOverwrite::Refuse).Saved) << "its own save is no outside change";
  }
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

  const TSaveResult saved = SaveEdits(editor, disk, TOverwrite::Refuse);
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
