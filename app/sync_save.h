#pragma once
// Saving the sync script from dev mode, and knowing whether the file on disk
// changed since it was loaded or saved.
//
// A save keeps the present script as "sync.vrb~", then writes the new text
// in its place; both go through a temporary file (platform/whole_file_save.h:
// flushed, renamed, the folder flushed), so live reload, any reader, and the
// file after a crash see the whole old bytes or the whole new ones. The new
// file keeps the old one's mode, owner and group where the user may set them;
// a script that is a symbolic link is saved where the link points (a dangling
// link makes its target); a script the user may not write is not saved over.
//
// A save that fails (a folder that cannot be written, a full disk, a
// write-protected script) says why in Message, starting "Cannot save <name>:
// "; the script is left as it was, and the caller keeps its edits. (Only
// when the last step fails after the backup was made does sync.vrb~ already
// hold a copy of the unchanged script.)
#include <filesystem>
#include <optional>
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
  // SaveEdits: the change made on disk since the script was read or saved
  // (TDiskCopy::OutsideChange), which the save overwrote or, not allowed to,
  // left alone; empty when there was none.
  std::string OutsideChange;
};

// Saves `text` as `path` as above.
TSaveResult SaveText(const std::filesystem::path& path, const std::string& text);

// The model written (sync::WriteSyncScript, keeping the text of `original`,
// which may be null) and saved as `path`.
TSaveResult SaveSyncScript(const std::filesystem::path& path, const sync::TSyncDemo& model,
                           const sync::TSyncOriginal* original);

// The script file as the program last read or wrote it: its stamp (for a
// cheap poll) and its bytes (to tell what someone else changed).
class TDiskCopy {
 public:
  // Remembers the file as it is now (just loaded).
  explicit TDiskCopy(std::filesystem::path path);
  // After loading it (the file as it is now).
  void Remember();
  // After saving `text` as it.
  void Remember(std::string text);
  // True when the file on disk is no longer the one loaded or saved (written
  // by someone else, replaced, deleted), as far as its stamp tells.
  bool ChangedOnDisk() const { return platform::StampOf(path_) != stamp_; }
  // What someone else changed in the file since it was loaded or saved, for
  // the user ("lines 4-6 changed", "deleted"); none when its bytes are the
  // ones remembered. Reads the file.
  std::optional<std::string> OutsideChange() const;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  platform::FileStamp stamp_;
  std::optional<std::string> bytes_;  // none: there was no file to read
};

// Whether Ctrl+S may save over a change made on disk by someone else.
enum class TOverwrite { Refuse, Allow };

// Ctrl+S: the editor's model saved as the disk copy's file; when saved, the
// editor is no longer Modified and the disk copy remembers the new file. A
// change made on disk since the last load or save is named in
// OutsideChange; with TOverwrite::Refuse it is not saved over (Saved false,
// Message says why), so the user can be asked first.
TSaveResult SaveEdits(TSyncEditor& editor, TDiskCopy& disk, TOverwrite overwrite);

}  // namespace moxa::app
