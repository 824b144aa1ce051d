/*
 * Reads model files ahead on a worker and hands them to the loading thread. The constructor counts
 * the requests per name and posts Work, which fills each entry's Models and signals Ready; Take
 * finds the current prefetch through Living, waits for the entry and moves one model out. Both
 * threads meet in TState under its Mutex, and the posted job shares ownership of it, so it
 * outlives the prefetch when the job is still reading.
 */
#include "ase/model_prefetch.h"

#include <condition_variable>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>

#include "ase/ase_reader.h"
#include "platform/background_worker.h"
#include "platform/utf8_path.h"

namespace moxa::ase {

namespace {

struct TEntry {
  int Uses = 0;      // loads still to come
  int Unserved = 0;  // requests no load has taken a model read ahead for yet
  bool Done = false;
  std::vector<std::unique_ptr<TASE_Tokenizer>> Models;  // one per use, read by the worker
};

// Points at the count of the innermost TQuietAseReports of this thread; null when reports are to
// be written.
thread_local int* quietCount = nullptr;

}  // namespace

struct TAseModelPrefetch::TState {
  std::mutex Mutex;
  std::condition_variable Ready;
  std::map<std::string, TEntry> Entries;
  std::vector<std::string> Order;  // each name once, in request order
  bool Cancelled = false;  // the prefetch is gone: the worker stops
};

namespace {

TAseModelPrefetch::TState*& Living() {
  static TAseModelPrefetch::TState* state = nullptr;
  return state;
}

// Null when the file cannot be read, or its reading reported anything.
std::unique_ptr<TASE_Tokenizer> ReadQuietly(const std::string& fileName) {
  try {
    std::ifstream in(platform::PathFromUtf8(fileName), std::ios::binary);
    if (!in) return nullptr;
    // Must exist before the reader, which parses in its constructor.
    const TQuietAseReports quiet;
    auto model = std::make_unique<TASE_Tokenizer>(in, fileName);
    return quiet.Count() == 0 ? std::move(model) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void Work(TAseModelPrefetch::TState& state) {
  for (const std::string& fileName : state.Order) {
    int uses = 0;
    {
      // Held only for the look-up: parsing under the lock would hold up Take and the destructor.
      const std::lock_guard<std::mutex> lock(state.Mutex);
      if (state.Cancelled) return;
      uses = state.Entries[fileName].Uses;
    }
    std::vector<std::unique_ptr<TASE_Tokenizer>> models;
    // A load takes ownership of its model, so each use needs a separate read. Models read before a
    // failure are still handed out.
    for (int i = 0; i < uses; ++i) {
      std::unique_ptr<TASE_Tokenizer> model = ReadQuietly(fileName);
      if (model == nullptr) break;
      models.push_back(std::move(model));
    }
    const std::lock_guard<std::mutex> lock(state.Mutex);
    TEntry& entry = state.Entries[fileName];
    entry.Models = std::move(models);
    // Set even when Models is empty, so that a waiting Take wakes and returns null.
    entry.Done = true;
    state.Ready.notify_all();
  }
}

}  // namespace

TQuietAseReports::TQuietAseReports() : was_(quietCount) { quietCount = &count_; }

TQuietAseReports::~TQuietAseReports() { quietCount = was_; }

bool CountQuietAseReport() {
  if (quietCount == nullptr) return false;
  ++*quietCount;
  return true;
}

TAseModelPrefetch::TAseModelPrefetch(platform::BackgroundWorker& worker, const std::vector<std::string>& fileNames)
    : state_(std::make_shared<TState>()) {
  for (const std::string& fileName : fileNames) {
    TEntry& entry = state_->Entries[fileName];
    // For requests a, b, a the order is a, b, and a has two uses.
    if (entry.Uses++ == 0) state_->Order.push_back(fileName);
    ++entry.Unserved;
  }
  // A refused job would leave Done false and Take waiting forever; with Entries empty it returns
  // null at once.
  if (!worker.Post([state = state_] { Work(*state); })) {
    // No worker: nothing was promised, every load is normal.
    state_->Entries.clear();
    state_->Order.clear();
  }
  Living() = state_.get();
}

TAseModelPrefetch::~TAseModelPrefetch() {
  // A prefetch made later may have taken this place, and then keeps it.
  if (Living() == state_.get()) Living() = nullptr;
  const std::lock_guard<std::mutex> lock(state_->Mutex);
  state_->Cancelled = true;
}

std::unique_ptr<TASE_Tokenizer> TAseModelPrefetch::Take(const std::string& fileName) {
  TState* state = Living();
  if (state == nullptr) return nullptr;
  std::unique_lock<std::mutex> lock(state->Mutex);
  const auto found = state->Entries.find(fileName);
  if (found == state->Entries.end() || found->second.Uses == 0) return nullptr;
  TEntry& entry = found->second;
  // Waiting releases the lock; the reference to the entry stays valid, as map nodes do not move.
  state->Ready.wait(lock, [&] { return entry.Done; });
  --entry.Uses;
  if (entry.Models.empty()) return nullptr;
  --entry.Unserved;
  std::unique_ptr<TASE_Tokenizer> model = std::move(entry.Models.back());
  entry.Models.pop_back();
  return model;
}

std::vector<std::string> TAseModelPrefetch::Untaken() const {
  std::vector<std::string> names;
  const std::lock_guard<std::mutex> lock(state_->Mutex);
  for (const std::string& fileName : state_->Order)
    if (state_->Entries.at(fileName).Unserved > 0) names.push_back(fileName);
  return names;
}

}  // namespace moxa::ase
