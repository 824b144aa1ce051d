#pragma once
// Live reload for dev mode: the sync script "sync.vrb" and every TGA picture
// and ASE model of the data folder (the working directory) are watched by a
// cheap poll once per frame (one stat per file; the folder itself is listed
// again about twice a second for files that appear). A file that changed is
// taken once it has stayed the same for kSettleSeconds, so an editor's save in
// two steps (empty first, then the text) is read as one change.
//
// Taking a change: the script is read and checked and replaces the old one;
// a picture or a model makes the whole part table be built again (after every
// picture of the folder was read successfully, so a broken picture never
// replaces a good one's texture). Then the show is replayed to the time shown.
// A file that is now broken (gone, a folder, empty, unreadable, a script the
// reader rejects or whose parts name no effect, a model without its object)
// leaves the show with the last good version; the error is kept per file
// (Errors, shown by the status strip) and written once to standard error; it
// goes away when the file is good again.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moxa::app {

class TDemoProgram;

// What the poll compares: a missing file, a folder and a file differ, and a
// file changes with its size, time or identity (a save that replaces it).
struct TFileStamp {
  enum class TKind { Missing, File, Other };
  TKind Kind = TKind::Missing;
  uintmax_t Size = 0;
  int64_t ModifiedNs = 0;
  uint64_t Inode = 0;
  bool operator==(const TFileStamp& other) const;
  bool operator!=(const TFileStamp& other) const { return !(*this == other); }
};
TFileStamp StampOf(const std::filesystem::path& path);

class TDevReload {
 public:
  static constexpr double kSettleSeconds = 0.15;
  using Clock = std::chrono::steady_clock;

  // `report` gets each new error line (standard error in the program).
  TDevReload(TDemoProgram& program, std::function<void(const std::string&)> report);

  // Once per frame, at its start. True when the show was changed (and replayed).
  bool Poll(Clock::time_point now = Clock::now());

  // file name -> message, for the files that are broken now.
  const std::map<std::string, std::string>& Errors() const { return errors_; }

 private:
  struct TWatched {
    TFileStamp Stamp;
    std::optional<Clock::time_point> ChangedAt;  // a change waiting to settle
  };

  void Scan();
  bool Take(const std::string& name);
  void TakeScript();
  void TakeContent(const std::string& name);
  // Empty when the file can be read as a picture.
  std::string PictureProblem(const std::string& name) const;
  void SetError(const std::string& name, const std::string& message);
  void ClearError(const std::string& name);

  TDemoProgram& program_;
  std::function<void(const std::string&)> report_;
  std::map<std::string, TWatched> files_;
  std::map<std::string, std::string> errors_;
  Clock::time_point lastScan_{};
};

// "sync.vrb", ".tga" and ".ase" names (any case) are watched.
bool IsWatchedName(const std::string& name);

}  // namespace moxa::app
