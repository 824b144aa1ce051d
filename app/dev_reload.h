#pragma once
// Live reload for dev mode: the sync script "sync.vrb", the pictures and
// models the part table reads (present or not), and every other TGA picture
// and ASE model of the data folder (the working directory) are watched by a
// cheap poll once per frame (one stat per file; the folder itself is listed
// again about twice a second for files that appear, which start out as
// changed). A file that changed is taken once it has stayed the same for
// kSettleSeconds, so an editor's save in two steps (empty first, then the
// text) is read as one change.
//
// Taking a change: the script is read and checked and replaces the old one;
// a picture or a model the table reads makes the whole part table be built
// again, which reads all of them. The show is then replayed to the time shown.
// A file that is now broken (gone, a folder, empty, unreadable, a script or a
// model that ends inside an open block, as a save caught half-written does, a
// script the reader rejects or whose parts name no effect, a model without its
// object) leaves the show with the last good version; the error is kept per
// file (Errors) and written once to standard error; it goes away when the
// file is good again.
//
// The last good version of every file stays until that file is good again:
// the table is built again only when every picture and model whose version
// the show holds reads well. While one is broken, a good change to another
// waits (its entry in Errors says for which file) and is taken with the
// broken file's fix. A file the show never held (missing or broken since the
// start) does not hold others back. Pictures and models the table does not
// read are checked and their errors kept, but they change nothing.
//
// The script's warnings (sync.vrb's mistakes read past, parts that name no
// effect; app/script_warnings.h) for the version in use are kept in Warnings;
// a new one is written once to standard error as it appears.
//
// Edits not yet saved (dev mode's sync editing): while HoldScript's test
// says so, a settled change of the script is not taken; ScriptHeld says one
// waits, until TakeHeldScript takes it (the user chose the disk's version) or
// ScriptWritten says the program wrote the file itself (its own save, which
// is the model the show holds, so it is not read again). AskAboutScript
// makes it wait so before its change settled (a save found the file changed):
// the user is asked the same question.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_stamp.h"

namespace moxa::app {

class TDemoProgram;

using TFileStamp = platform::FileStamp;
using platform::StampOf;

class TDevReload {
 public:
  static constexpr double kSettleSeconds = 0.15;
  using Clock = std::chrono::steady_clock;

  // `report` gets each new error line (standard error in the program).
  TDevReload(TDemoProgram& program, std::function<void(const std::string&)> report);

  // Once per frame, at its start. True when the show was changed (and replayed).
  bool Poll(Clock::time_point now = Clock::now());

  // file name -> message, for the files that are broken now (or wait for one).
  const std::map<std::string, std::string>& Errors() const { return errors_; }
  // file name -> the warnings about the version in use; files without any are absent.
  const std::map<std::string, std::vector<std::string>>& Warnings() const { return warnings_; }
  // One line for the status strip: the first error, else the first warning
  // (with how many more there are); empty when all is well.
  std::string StripMessage() const;

  void HoldScript(std::function<bool()> holds) { holdScript_ = std::move(holds); }
  bool ScriptHeld() const { return scriptHeld_; }
  // True when the show took the script (and was replayed).
  bool TakeHeldScript();
  void ScriptWritten();
  void AskAboutScript() { scriptHeld_ = true; }

 private:
  struct TWatched {
    TFileStamp Stamp;
    std::optional<Clock::time_point> ChangedAt;  // a change waiting to settle
    TFileStamp ReadWell;  // the stamp at which the file last read well (Missing: not yet)
  };

  void Scan(bool appeared);
  void Replay();
  bool Take(const std::string& name);
  void TakeScript();
  bool TakeContent(const std::string& name);
  // Empty when the file reads well: a picture, or a model that closes every block.
  std::string ContentProblem(const std::string& name);
  void SetError(const std::string& name, const std::string& message);
  void ClearError(const std::string& name);
  void SetWarnings(const std::string& name, std::vector<std::string> warnings);

  TDemoProgram& program_;
  std::function<void(const std::string&)> report_;
  std::map<std::string, TWatched> files_;
  std::set<std::string> read_;   // the pictures and models the part table reads
  std::set<std::string> shown_;  // those whose version the table holds
  std::map<std::string, std::vector<std::string>> warnings_;
  std::map<std::string, std::string> errors_;
  Clock::time_point lastScan_{};
  std::function<bool()> holdScript_;
  bool scriptHeld_ = false;
};

// "sync.vrb", ".tga" and ".ase" names (any case) are watched.
bool IsWatchedName(const std::string& name);

}  // namespace moxa::app
