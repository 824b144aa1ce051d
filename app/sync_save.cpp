/*
 * Writes script text to disk, keeping a copy of the present file first, and tells what changed in
 * that file by comparing its bytes with the ones last remembered. SaveEdits joins the two: it asks
 * the disk copy for outside changes, has the writer turn the editor's model into text, and passes
 * that to SaveText. Editor and disk copy move on to the new state only when the save succeeded, so
 * a failed one can be tried again from the same state.
 */
#include "app/sync_save.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "app/sync_editor.h"
#include "platform/error.h"
#include "platform/utf8_path.h"
#include "platform/whole_file_save.h"
#include "sync/sync_writer.h"

namespace moxa::app {
namespace fs = std::filesystem;
namespace {

// The file's bytes; none when there is no file. Throws Error when there is
// one that cannot be read.
std::optional<std::string> BytesOf(const fs::path& file) {
  std::error_code error;
  if (!fs::exists(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  // A failed open throws here. An empty file does not: inserting nothing sets the fail bit on
  // `bytes`, not on `in`, so it comes back as an empty string, distinct from none.
  if (!in.good() && !in.eof()) throw platform::Error("cannot read " + platform::Utf8FromPath(file));
  return bytes.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Where `now` differs from `was`, in `now`'s line numbers: the lines between
// the longest common start and the longest common end.
std::string ChangedLines(const std::string& was, const std::string& now) {
  const std::vector<std::string> before = Lines(was), after = Lines(now);
  std::size_t start = 0;
  while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
  std::size_t end = 0;
  while (end < before.size() - start && end < after.size() - start &&
         before[before.size() - 1 - end] == after[after.size() - 1 - end])
    ++end;
  // getline hides whether the last line ends in a newline, so differing bytes can still give equal
  // lines.
  if (start == before.size() && start == after.size()) return "line breaks changed";
  const std::size_t first = start + 1, last = after.size() - end;
  if (last < first) return start == 0 ? "lines taken out at its start" : "lines taken out after line " + std::to_string(start);
  if (last == first) return "line " + std::to_string(first) + " changed";
  return "lines " + std::to_string(first) + "-" + std::to_string(last) + " changed";
}

}  // namespace

TSaveResult SaveText(const fs::path& path, const std::string& text) {
  TSaveResult result;
  try {
    // Resolved first, so the backup lands beside the file really replaced.
    const fs::path file = platform::SavedTarget(path);
    platform::CheckMayReplace(file);
    if (const std::optional<std::string> present = BytesOf(file)) {
      fs::path backup = file;
      backup += "~";
      platform::SaveWholeFile(backup, *present);
    }
    platform::SaveWholeFile(file, text);
    result.Saved = true;
  } catch (const platform::Error& error) {
    result.Message = "Cannot save " + platform::Utf8FromPath(path.filename()) + ": " + error.what();
  }
  return result;
}

TSaveResult SaveSyncScript(const fs::path& path, const sync::TSyncDemo& model, const sync::TSyncOriginal* original) {
  sync::TScriptText written = sync::WriteSyncScript(model, original, platform::Utf8FromPath(path.filename()));
  TSaveResult result = SaveText(path, written.Text);
  result.Dropped = std::move(written.Dropped);
  return result;
}

TDiskCopy::TDiskCopy(fs::path path) : path_(std::move(path)) { Remember(); }

void TDiskCopy::Remember() {
  // Stamped before reading, so that a write in between can still show as a stamp change.
  stamp_ = platform::StampOf(path_);
  try {
    bytes_ = BytesOf(path_);
  } catch (const platform::Error&) {
    bytes_.reset();  // unreadable: as good as none, the next save says why
  }
}

void TDiskCopy::Remember(std::string text) {
  stamp_ = platform::StampOf(path_);
  bytes_ = std::move(text);
}

std::optional<std::string> TDiskCopy::OutsideChange() const {
  std::optional<std::string> now;
  try {
    now = BytesOf(path_);
  } catch (const platform::Error&) {
    return std::string("made unreadable");
  }
  // Two nones are equal, so a file absent then and now is no change.
  if (now == bytes_) return std::nullopt;
  if (!now) return std::string("deleted");
  if (!bytes_) return std::string("made anew");
  return ChangedLines(*bytes_, *now);
}

TSaveResult SaveEdits(TSyncEditor& editor, TDiskCopy& disk, TOverwrite overwrite) {
  const std::string name = platform::Utf8FromPath(disk.Path().filename());
  const std::optional<std::string> change = disk.OutsideChange();
  if (change && overwrite == TOverwrite::Refuse) {
    TSaveResult result;
    result.OutsideChange = *change;
    result.Message = "Cannot save " + name + ": it changed on disk since it was read (" + *change + ")";
    return result;
  }
  sync::TScriptText written = sync::WriteSyncScript(editor.Model(), editor.Original().get(), name);
  TSaveResult result = SaveText(disk.Path(), written.Text);
  result.Dropped = std::move(written.Dropped);
  result.OutsideChange = change.value_or("");
  if (result.Saved) {
    editor.MarkSaved();
    disk.Remember(std::move(written.Text));
  }
  return result;
}

}  // namespace moxa::app
