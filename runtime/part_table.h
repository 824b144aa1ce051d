#pragma once
// TPartTable: the demo parts the show can use, each under a name. An ordered
// list of (name upper-cased in a..z only, owned part) entries, unsorted,
// duplicates allowed. Find compares names without regard to ASCII case and
// returns the first match; At returns an entry's part by position and throws
// platform::Error "List index out of bounds (<index>)" outside the list.
// Filled once at start-up, then only read.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/demo_part.h"

namespace moxa::runtime {

// Upper-cases the letters a to z only.
std::string UpperCaseName(std::string_view name);

class TPartTable {
 public:
  // Appends the entry; returns the part, which the table now owns.
  TDemoPart* Add(std::string_view name, std::unique_ptr<TDemoPart> part);
  TDemoPart* Find(std::string_view name) const;
  TDemoPart* At(int index) const;
  const std::string& NameAt(int index) const;
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  const std::pair<std::string, std::unique_ptr<TDemoPart>>& Entry(int index) const;

  std::vector<std::pair<std::string, std::unique_ptr<TDemoPart>>> entries_;
};

}  // namespace moxa::runtime
