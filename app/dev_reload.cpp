/*
 * Compares file stamps frame by frame and brings changed scripts, pictures and models into the
 * running show. Poll drives it: it finds files whose stamp changed and then held still, hands each
 * to Take, and replays once at the end if the show took anything. Take sends the script to
 * TakeScript and other files to TakeContent; both signal a bad file by throwing platform::Error,
 * which Take turns into a kept message. The stamps in files_ are shared by these steps, so a write
 * of the script by the program itself has to be announced through ScriptWritten, or Poll would
 * treat it as an outside edit.
 */
#include "app/dev_reload.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <utility>

#include "app/content_table.h"
#include "app/script_warnings.h"
#include "app/program.h"
#include "ase/ase_reader.h"
#include "gr/tga_loader.h"
#include "platform/error.h"
#include "platform/utf8_path.h"
#include "runtime/replay.h"
#include "sync/demo_sync.h"

namespace moxa::app {
namespace {

namespace fs = std::filesystem;

constexpr double kScanSeconds = 0.5;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// UTF-8 bytes above 127 become where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The size test must come first: for "a.c" and ".tga" the subtraction 3 - 4 would wrap around.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

double Seconds(TDevReload::Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The reader's message, led by the file's name unless it names the file already.
std::string AboutFile(const std::string& name, const std::string& message) {
  return message.find(name) != std::string::npos ? message : name + ": " + message;
}

bool IsScript(const std::string& name) { return Lower(name) == Lower(TDemoProgram::kSyncFileName); }

// Names are UTF-8 text (Windows takes them wide).
TFileStamp StampOfName(const std::string& name) { return StampOf(platform::PathFromUtf8(name)); }

}  // namespace

bool IsWatchedName(const std::string& name) {
  const std::string lower = Lower(name);
  return lower == Lower(TDemoProgram::kSyncFileName) || EndsWith(lower, ".tga") || EndsWith(lower, ".ase");
}

TDevReload::TDevReload(TDemoProgram& program, std::function<void(const std::string&)> report)
    : program_(program), report_(std::move(report)) {
  // Indexing creates the entry even when the script is missing, so Poll stamps it each frame and
  // notices it appear without waiting for a listing.
  files_[TDemoProgram::kSyncFileName].Stamp = StampOfName(TDemoProgram::kSyncFileName);
  for (const auto& picture : ContentPictures()) read_.insert(picture.FileName);
  for (const std::string& model : ContentModels()) read_.insert(model);
  // Start-up read what was there; what was missing, the show never held.
  for (const std::string& name : read_) {
    files_[name].Stamp = StampOfName(name);
    if (files_[name].Stamp.Kind == TFileStamp::TKind::File) shown_.insert(name);
  }
  // The entries made above are skipped here. Passing false takes the present stamps as the
  // baseline, so files that already exist do not count as changed.
  Scan(false);
  lastScan_ = Clock::now();
  // Start-up wrote these to standard error already.
  const std::vector<std::string> warnings = ScriptWarnings(program_.SyncReader(), program_.Parts());
  // Stored directly, because SetWarnings would report each of them again.
  if (!warnings.empty()) warnings_[TDemoProgram::kSyncFileName] = warnings;
}

// Files that appeared since the last listing start out as missing, so the
// poll sees them change and takes them once they settle.
void TDevReload::Scan(bool appeared) {
  std::error_code error;
  // The error_code overloads make a failed listing end the loop instead of throwing; a later scan
  // simply tries again.
  for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
    const std::string name = platform::Utf8FromPath(it->path().filename());
    // Skipping known names keeps their stamps and any change still waiting to settle.
    if (!IsWatchedName(name) || files_.count(name) != 0) continue;
    files_[name].Stamp = appeared ? TFileStamp{} : StampOfName(name);
  }
}

bool TDevReload::Poll(Clock::time_point now) {
  if (Seconds(now - lastScan_) >= kScanSeconds) {
    Scan(true);
    lastScan_ = now;
  }
  // Names are collected here and taken after the walk, which keeps Take's own writes to files_ out
  // of the loop over it.
  std::vector<std::string> settled;
  for (auto& [name, watched] : files_) {
    const TFileStamp stamp = StampOfName(name);
    // Each further change restarts the wait. A file emptied at 0.00 s and filled at 0.10 s settles
    // at 0.25 s at the earliest, so the empty state is not taken.
    if (stamp != watched.Stamp) {
      watched.Stamp = stamp;
      watched.ChangedAt = now;
    } else if (watched.ChangedAt && Seconds(now - *watched.ChangedAt) >= kSettleSeconds) {
      // Clearing the time makes one change settle once; the file is left alone until its stamp
      // differs again.
      watched.ChangedAt.reset();
      settled.push_back(name);
    }
  }
  bool changed = false;
  for (const std::string& name : settled) {
    if (IsScript(name) && holdScript_ && holdScript_()) {
      // The change has already lost its ChangedAt, so this flag is what remembers it. Poll does
      // not offer it again unless the file changes once more; TakeHeldScript picks it up.
      scriptHeld_ = true;
      continue;
    }
    if (IsScript(name)) scriptHeld_ = false;
    // Take stands on the left of the || so that it runs for every settled file; the other order
    // would skip the rest after the first success.
    changed = Take(name) || changed;
  }
  if (changed) Replay();
  return changed;
}

void TDevReload::Replay() {
  // The shown time is divided by 100 first, so 250 asks for the frame at or after 2.5 seconds.
  program_.SeekToFrame(runtime::FrameAtOrAfter(program_.ShownTime() / 100.0, TDemoProgram::kReplayFps));
}

bool TDevReload::TakeHeldScript() {
  scriptHeld_ = false;
  // The user may answer before the change has settled. Without this reset Poll would take the same
  // change a second time. The held flag drops even if Take fails; the reason is then in errors_.
  files_[TDemoProgram::kSyncFileName].ChangedAt.reset();
  if (!Take(TDemoProgram::kSyncFileName)) return false;
  Replay();
  return true;
}

void TDevReload::ScriptWritten() {
  TWatched& watched = files_[TDemoProgram::kSyncFileName];
  // The new stamp becomes the baseline, so Poll sees no difference. Call this only after the write
  // is complete, as a later write would change the stamp again.
  watched.Stamp = StampOfName(TDemoProgram::kSyncFileName);
  watched.ChangedAt.reset();
  scriptHeld_ = false;
}

// True when the show took the change.
bool TDevReload::Take(const std::string& name) {
  const TFileStamp& stamp = files_[name].Stamp;
  if (stamp.Kind == TFileStamp::TKind::Missing) {
    SetError(name, name + ": the file is gone; the last good version stays");
    return false;
  }
  if (stamp.Kind != TFileStamp::TKind::File) {
    SetError(name, name + ": not a file; the last good version stays");
    return false;
  }
  // Tested before any reader runs, so an empty file gets this message and not a parse error.
  if (stamp.Size == 0) {
    SetError(name, name + ": the file is empty; the last good version stays");
    return false;
  }
  try {
    // TakeContent may return false for a good file the table does not read, which spares the
    // replay. TakeScript either replaces the script or throws, hence the plain true at the end.
    if (!IsScript(name)) return TakeContent(name);
    TakeScript();
  } catch (const platform::Error& error) {
    SetError(name, AboutFile(name, error.what()));
    return false;
  }
  return true;
}

// A script that ends inside an open block is a save caught half-written.
void TDevReload::TakeScript() {
  const std::string name = TDemoProgram::kSyncFileName;
  // The new script is parsed into its own object; the program is untouched until ReplaceScript, so
  // a throw before that leaves the old one in use.
  auto script = std::make_unique<sync::TMp3SyncTokenizer>(name);
  if (!script->Unfinished.empty())
    throw platform::Error(name + ": " + script->Unfinished + "; the last good version stays");
  // Worked out before the move below, which leaves script empty, and needed in the catch as well.
  std::vector<std::string> warnings = ScriptWarnings(*script, program_.Parts());
  try {
    program_.ReplaceScript(std::move(script));
  } catch (const platform::Error& error) {
    if (warnings.empty()) throw;
    // The message already names the file here, so Take's own AboutFile call does not put the name
    // in front twice.
    throw platform::Error(AboutFile(name, error.what()) + " (" + warnings.front() + ")");
  }
  // Reached only after the replacement succeeded, so the kept warnings belong to the version in
  // use.
  SetWarnings(name, std::move(warnings));
  ClearError(name);
}

// The rebuild reads every picture and model of the table from the files: it
// goes ahead only when none whose version the show holds would be lost.
bool TDevReload::TakeContent(const std::string& name) {
  const std::string problem = ContentProblem(name);
  if (!problem.empty()) throw platform::Error(problem);
  if (read_.count(name) == 0) {
    ClearError(name);
    return false;
  }
  std::set<std::string> broken;
  // Say a.tga changed and is good, but b.tga, which the show holds, is gone: b.tga gets its own
  // error and a.tga is refused with a "waits until" message. Once b.tga is back, taking it
  // rebuilds the table with both and clears both messages. A broken file not in shown_ is only
  // noted.
  for (const std::string& file : read_) {
    const std::string fileProblem = ContentProblem(file);
    if (fileProblem.empty()) continue;
    broken.insert(file);
    if (shown_.count(file) == 0) continue;
    // The other file may have broken without settling yet, so it may have no message of its own;
    // one it already has is kept.
    if (errors_.count(file) == 0) SetError(file, fileProblem);
    throw platform::Error(name + ": waits until " + file + " is good again; the last good versions of both stay");
  }
  program_.RebuildParts();
  // Runs only once RebuildParts has returned, so shown_ never claims a version that failed to
  // load.
  for (const std::string& file : read_) {
    if (broken.count(file) != 0) continue;
    shown_.insert(file);
    ClearError(file);
  }
  return true;
}

std::string TDevReload::ContentProblem(const std::string& name) {
  TWatched& watched = files_[name];
  // Taken before the file is read. If the file changes during the reading, ReadWell keeps the
  // older stamp and the next check reads it again. A matching stamp skips the decoding, which
  // matters because TakeContent checks every file of the table.
  const TFileStamp stamp = StampOfName(name);
  if (stamp.Kind == TFileStamp::TKind::File && stamp == watched.ReadWell) return {};
  if (stamp.Kind == TFileStamp::TKind::Missing) return name + ": the file is gone; the last good version stays";
  if (stamp.Kind != TFileStamp::TKind::File) return name + ": not a file; the last good version stays";
  std::ifstream file(platform::PathFromUtf8(name), std::ios::binary);
  if (!file) return name + ": cannot be opened; the last good version stays";
  if (EndsWith(Lower(name), ".tga")) {
    if (!gr::ReadTga(file)) return name + ": cannot be read as a TGA picture; the last good version stays";
  } else {
    try {
      const ase::TASE_Tokenizer model(file, name);
      if (!model.Unfinished().empty()) return name + ": " + model.Unfinished() + "; the last good version stays";
    } catch (const platform::Error& error) {
      return AboutFile(name, error.what()) + "; the last good version stays";
    }
  }
  watched.ReadWell = stamp;
  return {};
}

std::string TDevReload::StripMessage() const {
  // The map is sorted by name, so this is the first file in name order, not the latest error. For
  // warnings, three in all give the first one plus "(and 2 more warnings)".
  if (!errors_.empty()) return errors_.begin()->second;
  size_t count = 0;
  const std::string* first = nullptr;
  for (const auto& [file, warnings] : warnings_) {
    if (first == nullptr && !warnings.empty()) first = &warnings.front();
    count += warnings.size();
  }
  if (first == nullptr) return {};
  return count == 1 ? *first : *first + " (and " + std::to_string(count - 1) + " more warnings)";
}

void TDevReload::SetError(const std::string& name, const std::string& message) {
  auto it = errors_.find(name);
  // An unchanged message is not reported twice. After ClearError the same text counts as new
  // again.
  if (it != errors_.end() && it->second == message) return;
  errors_[name] = message;
  if (report_) report_(message);
}

void TDevReload::ClearError(const std::string& name) { errors_.erase(name); }

// Only warnings the last version did not have are written again.
void TDevReload::SetWarnings(const std::string& name, std::vector<std::string> warnings) {
  // Compares against the old list before it is replaced: with A and B kept and B and C arriving,
  // only C is reported.
  const auto old = warnings_.find(name);
  for (const std::string& warning : warnings) {
    const bool known = old != warnings_.end() &&
                       std::find(old->second.begin(), old->second.end(), warning) != old->second.end();
    if (!known && report_) report_(warning);
  }
  if (warnings.empty())
    warnings_.erase(name);
  else
    warnings_[name] = std::move(warnings);
}

}  // namespace moxa::app
