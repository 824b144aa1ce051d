#include "gr/picture_prefetch.h"

#include <condition_variable>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "gr/texmap.h"

namespace moxa::gr {

namespace {

// AddressSanitizer builds load every picture the normal way: there,
// LeakSanitizer's exit-time check crashed in its own tracer (signal 11) in
// about two runs of three of the whole program with sound, when the worker
// had been busy while the GL driver was being loaded, and never without the
// worker. The prefetch's own logic is tested in the normal build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPrefetchThread = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPrefetchThread = false;
#else
constexpr bool kPrefetchThread = true;
#endif
#else
constexpr bool kPrefetchThread = true;
#endif

using TKey = std::tuple<std::string, int, int>;

struct TEntry {
  int Uses = 0;  // loads still to serve
  bool Done = false;
  std::optional<TPreparedPicture> Picture;
};

}  // namespace

struct TgrPicturePrefetch::TState {
  std::mutex Mutex;
  std::condition_variable Ready;
  std::map<TKey, TEntry> Entries;
  std::vector<TKey> Order;  // each key once, in request order
  std::thread Worker;
};

namespace {

TgrPicturePrefetch::TState*& Living() {
  static TgrPicturePrefetch::TState* state = nullptr;
  return state;
}

std::optional<TPreparedPicture> PrepareFile(const TKey& key) {
  const auto& [fileName, width, height] = key;
  if (!HasTgaExtension(fileName)) return std::nullopt;
  try {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return std::nullopt;
    const TQuietTgaRefusals quiet;
    return PreparePicture(file, width, height, fileName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void Work(TgrPicturePrefetch::TState& state) {
  for (const TKey& key : state.Order) {
    std::optional<TPreparedPicture> picture = PrepareFile(key);
    const std::lock_guard<std::mutex> lock(state.Mutex);
    TEntry& entry = state.Entries[key];
    entry.Picture = std::move(picture);
    entry.Done = true;
    state.Ready.notify_all();
  }
}

// False where no thread can be made (a build without threads).
bool StartWorker(TgrPicturePrefetch::TState& state) {
  try {
    state.Worker = std::thread(Work, std::ref(state));
    return true;
  } catch (const std::system_error&) {
    return false;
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

TgrPicturePrefetch::TgrPicturePrefetch(const std::vector<TRequest>& requests) : state_(std::make_shared<TState>()) {
  for (const TRequest& request : requests) {
    const TKey key{request.FileName, request.Width, request.Height};
    if (state_->Entries[key].Uses++ == 0) state_->Order.push_back(key);
  }
  Living() = state_.get();
  if (kPrefetchThread && StartWorker(*state_)) return;
  // No worker: nothing is prepared and every load is normal.
  for (auto& [key, entry] : state_->Entries) entry.Done = true;
}

TgrPicturePrefetch::~TgrPicturePrefetch() {
  if (Living() == state_.get()) Living() = nullptr;
  if (state_->Worker.joinable()) state_->Worker.join();
}

std::optional<TPreparedPicture> TgrPicturePrefetch::Take(const std::string& fileName, int width, int height) {
  TState* state = Living();
  if (state == nullptr) return std::nullopt;
  std::unique_lock<std::mutex> lock(state->Mutex);
  const auto found = state->Entries.find(TKey{fileName, width, height});
  if (found == state->Entries.end() || found->second.Uses == 0) return std::nullopt;
  TEntry& entry = found->second;
  state->Ready.wait(lock, [&] { return entry.Done; });
  --entry.Uses;
  if (!entry.Picture) return std::nullopt;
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
    if (entry.Uses > 0)
      names.push_back(std::get<0>(key) + " " + std::to_string(std::get<1>(key)) + "x" +
                      std::to_string(std::get<2>(key)));
  }
  return names;
}

}  // namespace moxa::gr
