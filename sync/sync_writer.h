#pragma once
// Writes a sync model back as a script that the reader reads to the same
// model (sync/demo_sync.h).
//
// With the script the model was read from (TSyncOriginal, read again to
// find where each entry stands), the text of everything not edited is kept
// as it was: a demo maker formats sync.vrb by
// hand and keeps it in version control, so a save changes the lines that
// were edited and nothing else.
// - A model equal to the one read gives the script's bytes unchanged.
// - An entry (channel, dot, part) equal to the one read keeps its text.
// - An edited entry keeps its text with only the changed numbers (or name, or
//   the part's *CHANNELS block) replaced, the rest of its text as it was.
// - A new entry (added, pasted, a part made) copies the text of the entry
//   next to it with its own numbers put in, so it looks like its neighbours;
//   with no such neighbour it is written in the standard layout (StandardScript).
// - A deleted entry takes its leading spaces and line break with it.
// - Text between entries (unknown words and the blocks the reader skips,
//   spacing) stays where it was; entries keep their order, channels their
//   numbers.
// - An entry whose reading took something from elsewhere (a keyword without
//   its number takes the last number read in the file; a "}" before a block's
//   "{") would read differently once anything before it changes, so when the
//   model differs from the script in any way it is written as the model holds
//   it, and Dropped says so, with the reader's warning about it.
//
// Whatever is written is read again before it is handed back: if it does not
// read to the model (a script too odd for its layout to be kept), the whole
// model is written in the standard layout and Dropped says so; if even that
// does not read back (a number no decimal text reads back to), Exact is
// false and Dropped names it.
#include <optional>
#include <string>
#include <vector>

#include "sync/demo_sync.h"

namespace moxa::sync {

struct TScriptText {
  std::string Text;
  // What the text leaves out or changes of the original script beyond the
  // edits, one line each for the user ("sync.vrb:41: ...").
  std::vector<std::string> Dropped;
  // The text reads back to the model.
  bool Exact = true;
};

// `original` may be null (the standard layout). `sourceName` names the script
// in Dropped's lines ("sync.vrb").
TScriptText WriteSyncScript(const TSyncDemo& model, const TSyncOriginal* original, const std::string& sourceName);

// The standard layout: a *CHANNELS block of *CHANNEL blocks, one *DOT a line,
// then a *PARTS block, one *PART a line, indented with tabs.
std::string StandardScript(const TSyncDemo& model);

// The shortest decimal text (no exponent) that the reader reads back to
// exactly `value`; none when there is no such text (not finite, or too large).
std::optional<std::string> NumberText(double value);

}  // namespace moxa::sync
