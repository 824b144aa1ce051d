// Dev mode's live reload: a new script or a new part table, taken only when
// it is good, so a failure leaves the show as it was.
#include "app/program.h"

#include <utility>

#include "app/content_table.h"
#include "platform/error.h"
#include "runtime/part_table.h"
#include "sync/demo_sync.h"

namespace moxa::app {

void TDemoProgram::ReplaceScript(std::unique_ptr<sync::TMp3SyncTokenizer> script) {
  sync::ValidateChannelReferences(script->SyncModel);
  bool anyKnown = false;
  for (const sync::TPart& part : script->SyncModel.Parts) anyKnown = anyKnown || partTable_->Find(part.Name) != nullptr;
  if (!anyKnown) throw platform::Error("no part of the script names an effect of the show; the last good script stays");
  sync_ = std::move(script);
}

void TDemoProgram::RebuildParts() {
  auto table = std::make_unique<runtime::TPartTable>();
  BuildPartTable(*table, context_);
  partTable_ = std::move(table);
}

}  // namespace moxa::app
