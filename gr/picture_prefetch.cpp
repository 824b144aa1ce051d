/*
 * Prepares pictures ahead of their loads and hands them over through one mutex-guarded state that
 * the worker's job and the loading thread share. The constructor fills the table of requests and
 * posts the job; Work completes one entry after another and signals each, while Take finds the
 * living prefetch through a static pointer and blocks until its entry is done. Keys are settled
 * before the job is posted, so the job only fills in entries that exist.
 */
#include "gr/picture_prefetch.h"

#include <condition_variable>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include "gr/texmap.h"
#include "platform/background_worker.h"
#include "platform/utf8_path.h"

namespace moxa::gr {

namespace {

using TKey = std::tuple<std::string, int, int>;

struct TEntry {
  int Uses = 0;      // loads still to come
  int Unserved = 0;  // requests no load has taken a prepared picture for yet
  bool Done = false;
  std::optional<TPreparedPicture> Picture;
};

}  // namespace

struct TgrPicturePrefetch::TState {
  std::mutex Mutex;
  std::condition_variable Ready;
  std::map<TKey, TEntry> Entries;
  std::vector<TKey> Order;  // each key once, in request order
  bool Cancelled = false;  // the prefetch is gone: the worker stops
};

namespace {

// Plain pointer without lock or ownership: the constructor, the destructor and Take all use it, so
// they belong on one thread.
TgrPicturePrefetch::TState*& Living() {
  static TgrPicturePrefetch::TState* state = nullptr;
  return state;
}

std::optional<TPreparedPicture> PrepareFile(const TKey& key) {
  const auto& [fileName, width, height] = key;
  if (!HasTgaExtension(fileName)) return std::nullopt;
  try {
    std::ifstream file(platform::PathFromUtf8(fileName), std::ios::binary);
    if (!file) return std::nullopt;
    const TQuietTgaRefusals quiet;
    return PreparePicture(file, width, height, fileName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void Work(TgrPicturePrefetch::TState& state) {
  for (const TKey& key : state.Order) {
    {
      const std::lock_guard<std::mutex> lock(state.Mutex);
      if (state.Cancelled) return;
    }
    // Runs without the lock, so a load whose picture is already done need not wait for this file
    // to be read and scaled.
    std::optional<TPreparedPicture> picture = PrepareFile(key);
    const std::lock_guard<std::mutex> lock(state.Mutex);
    TEntry& entry = state.Entries[key];
    entry.Picture = std::move(picture);
    // Set even when preparing failed; otherwise Take would wait forever for this key.
    entry.Done = true;
    state.Ready.notify_all();
  }
}

}  // namespace

std::optional<TPreparedPicture> PreparePicture(std::istream& stream, int width, int height,
                                               std::string_view sourceName) {
  auto file = ReadTga(stream, sourceName);
  if (!file) return std::nullopt;
  TImageBuffer picture = TgaToImage(std::move(*file));
  file.reset();
  TPreparedPicture prepared;
  prepared.Format = ScalePicture(picture, width, height, prepared.Texture);
  prepared.Mipmaps = MipmapLevels(prepared.Texture);
  return prepared;
}

TgrPicturePrefetch::TgrPicturePrefetch(platform::BackgroundWorker& worker, const std::vector<TRequest>& requests)
    : state_(std::make_shared<TState>()) {
  for (const TRequest& request : requests) {
    const TKey key{request.FileName, request.Width, request.Height};
    TEntry& entry = state_->Entries[key];
    // Only a key's first request enters Order: three equal requests give one preparation, with
    // Uses 3 and Unserved 3.
    if (entry.Uses++ == 0) state_->Order.push_back(key);
    ++entry.Unserved;
  }
  // The job holds its own reference to the state, so the destructor can return while a picture is
  // still being prepared.
  if (!worker.Post([state = state_] { Work(*state); })) {
    // No worker: nothing was promised, every load is normal.
    state_->Entries.clear();
    state_->Order.clear();
  }
  Living() = state_.get();
}

TgrPicturePrefetch::~TgrPicturePrefetch() {
  if (Living() == state_.get()) Living() = nullptr;
  const std::lock_guard<std::mutex> lock(state_->Mutex);
  state_->Cancelled = true;
}

std::optional<TPreparedPicture> TgrPicturePrefetch::Take(const std::string& fileName, int width, int height) {
  TState* state = Living();
  if (state == nullptr) return std::nullopt;
  std::unique_lock<std::mutex> lock(state->Mutex);
  const auto found = state->Entries.find(TKey{fileName, width, height});
  if (found == state->Entries.end() || found->second.Uses == 0) return std::nullopt;
  TEntry& entry = found->second;
  state->Ready.wait(lock, [&] { return entry.Done; });
  // Counted down for a failed picture too, while Unserved stays up, so Untaken still names the
  // request.
  --entry.Uses;
  if (!entry.Picture) return std::nullopt;
  --entry.Unserved;
  // With Uses 2, the first load leaves 1 and gets a copy, the second leaves 0 and moves the
  // picture out, and a third finds Uses 0 and gets none.
  if (entry.Uses > 0) return entry.Picture;
  std::optional<TPreparedPicture> taken = std::move(entry.Picture);
  entry.Picture.reset();
  return taken;
}

std::vector<std::string> TgrPicturePrefetch::Untaken() const {
  std::vector<std::string> names;
  const std::lock_guard<std::mutex> lock(state_->Mutex);
  for (const TKey& key : state_->Order) {
    const TEntry& entry = state_->Entries.at(key);
    if (entry.Unserved > 0)
      names.push_back(std::get<0>(key) + " " + std::to_string(std::get<1>(key)) + "x" +
                      std::to_string(std::get<2>(key)));
  }
  return names;
}

}  // namespace moxa::gr
