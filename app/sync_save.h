#pragma once
// Saving the sync script from dev mode, and knowing whether the file on disk
// changed since it was loaded or saved.
//
// A save writes the new text to a temporary file beside the script
// (".sync.vrb.part", which live reload does not watch), keeps the present
// script as "sync.vrb~" (copied through ".sync.vrb~.part" and renamed, so
// the previous version is whole too), then renames the temporary file over
// the script. The rename replaces the file in one step: live reload, or any
// reader, sees the old bytes or the new ones, never part of them. The new
// file gets the old one's permissions; a script that is a symbolic link is
// saved where the link points.
//
// A save that fails (a folder that cannot be written, a full disk) removes
// the temporary files it made and says why in Message, starting "Cannot
// save <name>: "; the script is left as it was, and the caller keeps its
// edits. (Only when the very last rename fails after the backup's has been
// made does sync.vrb~ already hold a copy of the unchanged script.)
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_stamp.h"
#include "sync/demo_sync.h"

namespace moxa::app {

class TSyncEditor;

struct TSaveResult {
  bool Saved = false;
  std::string Message;  // why it failed; empty when saved
  // The writer's lines: what the saved text leaves out of the script's text
  // or writes differently than read (sync/sync_writer.h), for the strip.
  std::vector<std::string> Dropped;
};

// Saves `text` as `path` as above.
TSaveResult SaveText(const std::filesystem::path& path, const std::string& text);

// The model written (sync::WriteSyncScript, keeping the text of `original`,
// which may be null) and saved as `path`.
TSaveResult SaveSyncScript(const std::filesystem::path& path, const sync::TSyncDemo& model,
                           const sync::TSyncOriginal* original);

// The script file as the program last read or wrote it.
class TDiskCopy {
 public:
  // Remembers the file as it is now (just loaded).
  explicit TDiskCopy(std::filesystem::path path);
  // After loading or saving it.
  void Remember() { stamp_ = platform::StampOf(path_); }
  // True when the file on disk is no longer the one loaded or saved (written
  // by someone else, replaced, deleted).
  bool ChangedOnDisk() const { return platform::StampOf(path_) != stamp_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  platform::FileStamp stamp_;
};

// Ctrl+S: the editor's model saved as the disk copy's file; when saved, the
// editor is no longer Modified and the disk copy remembers the new file.
TSaveResult SaveEdits(TSyncEditor& editor, TDiskCopy& disk);

}  // namespace moxa::app
