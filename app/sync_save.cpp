#include "app/sync_save.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/sync_editor.h"
#include "platform/utf8_path.h"
#include "sync/sync_writer.h"

namespace moxa::app {
namespace fs = std::filesystem;
namespace {

// The temporary files beside `path` and the failure they report.
class TSaving {
 public:
  explicit TSaving(fs::path path) : path_(std::move(path)) {}
  ~TSaving() {
    std::error_code ignored;
    for (const fs::path& file : made_) fs::remove(file, ignored);
  }
  TSaving(const TSaving&) = delete;
  TSaving& operator=(const TSaving&) = delete;

  fs::path Beside(const std::string& suffix) const {
    return path_.parent_path() / platform::PathFromUtf8("." + platform::Utf8FromPath(path_.filename()) + suffix);
  }

  // Writes `text` to `file`, which is removed again unless Keep follows.
  bool Write(const fs::path& file, const std::string& text) {
    made_.push_back(file);
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
      return Fail("cannot write " + platform::Utf8FromPath(file), std::error_code(errno, std::generic_category()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out)
      return Fail("cannot write " + platform::Utf8FromPath(file), std::error_code(errno, std::generic_category()));
    return true;
  }

  bool Copy(const fs::path& from, const fs::path& to) {
    made_.push_back(to);
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) return Fail("cannot copy " + platform::Utf8FromPath(from) + " to " + platform::Utf8FromPath(to), error);
    return true;
  }

  bool Rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
      return Fail("cannot rename " + platform::Utf8FromPath(from) + " to " + platform::Utf8FromPath(to), error);
    made_.erase(std::remove(made_.begin(), made_.end(), from), made_.end());
    return true;
  }

  bool Fail(const std::string& what, const std::error_code& error) {
    message_ = "Cannot save " + platform::Utf8FromPath(path_.filename()) + ": " + what;
    if (error) message_ += " (" + error.message() + ")";
    return false;
  }

  const std::string& Message() const { return message_; }

 private:
  fs::path path_;
  std::vector<fs::path> made_;
  std::string message_;
};

// The file a save replaces: the target of a symbolic link.
fs::path SavedFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_symlink(path, error)) return path;
  const fs::path target = fs::canonical(path, error);
  return error ? path : target;
}

}  // namespace

TSaveResult SaveText(const fs::path& path, const std::string& text) {
  const fs::path file = SavedFile(path);
  TSaving saving(file);
  TSaveResult result;
  const fs::path part = saving.Beside(".part");
  std::error_code error;
  const fs::file_status old = fs::status(file, error);
  const bool exists = !error && fs::is_regular_file(old);
  bool done = saving.Write(part, text);
  if (done && exists) {
    fs::permissions(part, old.permissions(), error);  // the old file's permissions, when they can be set
    const fs::path backup = file.parent_path() / platform::PathFromUtf8(platform::Utf8FromPath(file.filename()) + "~");
    const fs::path backupPart = saving.Beside("~.part");
    done = saving.Copy(file, backupPart) && saving.Rename(backupPart, backup);
  }
  done = done && saving.Rename(part, file);
  result.Saved = done;
  if (!done) result.Message = saving.Message();
  return result;
}

TSaveResult SaveSyncScript(const fs::path& path, const sync::TSyncDemo& model, const sync::TSyncOriginal* original) {
  sync::TScriptText written = sync::WriteSyncScript(model, original, platform::Utf8FromPath(path.filename()));
  TSaveResult result = SaveText(path, written.Text);
  result.Dropped = std::move(written.Dropped);
  return result;
}

TDiskCopy::TDiskCopy(fs::path path) : path_(std::move(path)), stamp_(platform::StampOf(path_)) {}

TSaveResult SaveEdits(TSyncEditor& editor, TDiskCopy& disk) {
  TSaveResult result = SaveSyncScript(disk.Path(), editor.Model(), editor.Original().get());
  if (result.Saved) {
    editor.MarkSaved();
    disk.Remember();
  }
  return result;
}

}  // namespace moxa::app
