#pragma once
// The sync script's mistakes as the show sees them. The reader reads past
// them (sync/demo_sync.h); a part whose name is no effect of the part table
// is skipped by the frame dispatch. Both are said, each once with the file and
// the line, at start-up on standard error and in dev mode in the strip.
#include <string>
#include <vector>

namespace moxa::sync {
class TMp3SyncTokenizer;
}
namespace moxa::runtime {
class TPartTable;
}

namespace moxa::app {

// In line order: "sync.vrb: ends inside the *PARTS block opened on line 12"
// first when the file ends inside a block, then the reader's warnings and one
// per part that names no effect:
// sync.vrb:41: part "DOTZ" names no effect of the show (known: FUZZY, CLEAN, ...)
std::vector<std::string> ScriptWarnings(const sync::TMp3SyncTokenizer& script, const runtime::TPartTable& table);

// Each on its own line on standard error.
void WarnOnStandardError(const std::vector<std::string>& warnings);

}  // namespace moxa::app
