/*
 * Turns the mistakes in a sync script into messages ready to print. ScriptWarnings joins the
 * warnings the reader collected with one for each part whose name the table does not find, sorts
 * them by line and puts the message about an unfinished block in front. WarnOnStandardError then
 * writes such a list out.
 */
#include "app/script_warnings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "runtime/part_table.h"
#include "sync/demo_sync.h"

namespace moxa::app {
namespace {

std::string KnownNames(const runtime::TPartTable& table) {
  std::vector<std::string> names;
  std::string known;
  for (int index = 0; index < table.Count(); ++index) {
    const std::string& name = table.NameAt(index);
    // A name the table holds more than once is listed at its first place only.
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(name);
    known += (known.empty() ? "" : ", ") + name;
  }
  return known;
}

}  // namespace

std::vector<std::string> ScriptWarnings(const sync::TMp3SyncTokenizer& script, const runtime::TPartTable& table) {
  // A copy, so the messages can be moved out at the end while the script keeps its own.
  std::vector<sync::TSyncWarning> warnings = script.Warnings;
  const std::string known = KnownNames(table);
  for (size_t index = 0; index < script.SyncModel.Parts.size(); ++index) {
    const sync::TPart& part = script.SyncModel.Parts[index];
    if (table.Find(part.Name) != nullptr) continue;
    const std::string what = part.Name.empty()
                                 ? "part " + std::to_string(index + 1) + " has no name; the show skips it"
                                 : "part \"" + part.Name + "\" names no effect of the show (known: " + known + ")";
    warnings.push_back({part.Line, script.Where(part.Line) + what});
  }
  // Stable, so on one line the reader's warnings stay ahead of those added here.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const sync::TSyncWarning& a, const sync::TSyncWarning& b) { return a.Line < b.Line; });
  std::vector<std::string> messages;
  if (!script.Unfinished.empty())
    messages.push_back((script.SourceName.empty() ? std::string("the script") : script.SourceName) + ": " +
                       script.Unfinished);
  for (sync::TSyncWarning& warning : warnings) messages.push_back(std::move(warning.Message));
  return messages;
}

void WarnOnStandardError(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::fputs((warning + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace moxa::app
