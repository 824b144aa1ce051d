#include "app/dev_reload.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <utility>

#include "app/program.h"
#include "gr/tga_loader.h"
#include "platform/error.h"
#include "runtime/replay.h"
#include "sync/demo_sync.h"

namespace moxa::app {
namespace {

namespace fs = std::filesystem;

constexpr double kScanSeconds = 0.5;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

double Seconds(TDevReload::Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The reader's message, led by the file's name unless it names the file already.
std::string AboutFile(const std::string& name, const std::string& message) {
  return message.find(name) != std::string::npos ? message : name + ": " + message;
}

}  // namespace

bool TFileStamp::operator==(const TFileStamp& other) const {
  return Kind == other.Kind && Size == other.Size && ModifiedNs == other.ModifiedNs && Inode == other.Inode;
}

TFileStamp StampOf(const fs::path& path) {
  TFileStamp stamp;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.Kind = S_ISREG(info.st_mode) ? TFileStamp::TKind::File : TFileStamp::TKind::Other;
  stamp.Size = static_cast<uintmax_t>(info.st_size);
  stamp.ModifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.Inode = static_cast<uint64_t>(info.st_ino);
  return stamp;
}

bool IsWatchedName(const std::string& name) {
  const std::string lower = Lower(name);
  return lower == Lower(TDemoProgram::kSyncFileName) || EndsWith(lower, ".tga") || EndsWith(lower, ".ase");
}

TDevReload::TDevReload(TDemoProgram& program, std::function<void(const std::string&)> report)
    : program_(program), report_(std::move(report)) {
  files_[TDemoProgram::kSyncFileName].Stamp = StampOf(TDemoProgram::kSyncFileName);
  Scan();
  lastScan_ = Clock::now();
}

// Files that appeared since the last listing start out as changed.
void TDevReload::Scan() {
  std::error_code error;
  for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsWatchedName(name) || files_.count(name) != 0) continue;
    files_[name].Stamp = StampOf(name);
  }
}

bool TDevReload::Poll(Clock::time_point now) {
  if (Seconds(now - lastScan_) >= kScanSeconds) {
    Scan();
    lastScan_ = now;
  }
  std::vector<std::string> settled;
  for (auto& [name, watched] : files_) {
    const TFileStamp stamp = StampOf(name);
    if (stamp != watched.Stamp) {
      watched.Stamp = stamp;
      watched.ChangedAt = now;
    } else if (watched.ChangedAt && Seconds(now - *watched.ChangedAt) >= kSettleSeconds) {
      watched.ChangedAt.reset();
      settled.push_back(name);
    }
  }
  bool changed = false;
  for (const std::string& name : settled) changed = Take(name) || changed;
  if (changed) program_.SeekToFrame(runtime::FrameAtOrAfter(program_.ShownTime() / 100.0, TDemoProgram::kReplayFps));
  return changed;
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
  if (stamp.Size == 0) {
    SetError(name, name + ": the file is empty; the last good version stays");
    return false;
  }
  try {
    if (Lower(name) == Lower(TDemoProgram::kSyncFileName))
      TakeScript();
    else
      TakeContent(name);
  } catch (const platform::Error& error) {
    SetError(name, AboutFile(name, error.what()));
    return false;
  }
  return true;
}

void TDevReload::TakeScript() {
  program_.ReplaceScript(std::make_unique<sync::TMp3SyncTokenizer>(std::string(TDemoProgram::kSyncFileName)));
  ClearError(TDemoProgram::kSyncFileName);
}

// Every picture must read before anything is rebuilt; a rebuild loads them all.
void TDevReload::TakeContent(const std::string& name) {
  for (const auto& [file, watched] : files_) {
    if (!EndsWith(Lower(file), ".tga") || watched.Stamp.Kind == TFileStamp::TKind::Missing) continue;
    const std::string problem = PictureProblem(file);
    if (problem.empty()) continue;
    SetError(file, problem);
    if (file != name) SetError(name, name + ": not loaded while " + file + " cannot be read");
    throw platform::Error(errors_[name]);
  }
  program_.RebuildParts();
  for (auto it = errors_.begin(); it != errors_.end();) {
    if (Lower(it->first) != Lower(TDemoProgram::kSyncFileName))
      it = errors_.erase(it);
    else
      ++it;
  }
}

std::string TDevReload::PictureProblem(const std::string& name) const {
  if (StampOf(name).Kind != TFileStamp::TKind::File) return name + ": not a file; the last good version stays";
  std::ifstream file(name, std::ios::binary);
  if (!file || !gr::ReadTga(file)) return name + ": cannot be read as a TGA picture; the last good version stays";
  return {};
}

void TDevReload::SetError(const std::string& name, const std::string& message) {
  auto it = errors_.find(name);
  if (it != errors_.end() && it->second == message) return;
  errors_[name] = message;
  if (report_) report_(message);
}

void TDevReload::ClearError(const std::string& name) { errors_.erase(name); }

}  // namespace moxa::app
