/*
 * Keeps the parts in the order they were added and finds them by upper-cased name or by position.
 */
#include "runtime/part_table.h"

#include "platform/error.h"

namespace moxa::runtime {

std::string UpperCaseName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

TDemoPart* TPartTable::Add(std::string_view name, std::unique_ptr<TDemoPart> part) {
  entries_.emplace_back(UpperCaseName(name), std::move(part));
  // The part lives behind its own unique_ptr, so this pointer stays valid when a later Add makes
  // the vector grow.
  return entries_.back().second.get();
}

TDemoPart* TPartTable::Find(std::string_view name) const {
  const std::string key = UpperCaseName(name);
  for (const auto& entry : entries_) {
    // Keys are stored upper-cased, so this comparison ignores case.
    if (entry.first == key) return entry.second.get();
  }
  return nullptr;
}

const std::pair<std::string, std::unique_ptr<TDemoPart>>& TPartTable::Entry(int index) const {
  // Checked while the index is still signed: -1 cast to size_t would become a huge position.
  if (index < 0 || index >= Count()) {
    throw platform::Error("List index out of bounds (" + std::to_string(index) + ")");
  }
  return entries_[static_cast<size_t>(index)];
}

TDemoPart* TPartTable::At(int index) const { return Entry(index).second.get(); }

const std::string& TPartTable::NameAt(int index) const { return Entry(index).first; }

}  // namespace moxa::runtime
