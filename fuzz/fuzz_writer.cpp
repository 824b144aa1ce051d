// libFuzzer harness: the sync script writer, held to what a save promises
// for any script the reader takes.
// - Unedited, with the script it was read from, the model is written as the
//   script's bytes, unchanged (so that text reads back to the model).
// - In the standard layout, without the script, the text reads back to the
//   same model, or the writer says it is not exact and names why.
// - Writing is stable: that text, read and written again with itself as the
//   original, gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/debug.h"
#include "platform/error.h"
#include "sync/demo_sync.h"
#include "sync/sync_writer.h"

namespace {

using moxa::sync::TMp3SyncTokenizer;
using moxa::sync::TScriptText;
using moxa::sync::TSyncDemo;
using moxa::sync::TSyncOriginal;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// `written` is the writer's text of `model`: it reads back to the model, and
// writing what it reads with it as the original gives its bytes again.
void ReadsBack(const TScriptText& written, const TSyncDemo& model) {
  if (!written.Exact) {
    Check(!written.Dropped.empty());
    return;
  }
  std::istringstream in(written.Text);
  try {
    const TMp3SyncTokenizer again(in, "sync.vrb");
    Check(moxa::sync::SameModel(again.SyncModel, model));
    if (!again.Original || !again.Original->Whole) return;
    Check(moxa::sync::WriteSyncScript(again.SyncModel, again.Original.get(), "sync.vrb").Text == written.Text);
  } catch (const moxa::platform::Error&) {
    Check(false);  // the reader refused what the writer wrote
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  moxa::platform::SetDebugSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input);
  try {
    const TMp3SyncTokenizer reader(in, "sync.vrb");
    const TSyncDemo& model = reader.SyncModel;
    const TSyncOriginal* original = reader.Original && reader.Original->Whole ? reader.Original.get() : nullptr;
    // The input's own bytes: they read to the model, as they just did.
    if (original != nullptr) Check(moxa::sync::WriteSyncScript(model, original, "sync.vrb").Text == input);
    ReadsBack(moxa::sync::WriteSyncScript(model, nullptr, "sync.vrb"), model);
  } catch (const moxa::platform::Error&) {
    // Refused input: nothing to write back.
  }
  return 0;
}
