#pragma once
// The editing tests' common start: a small script and an editor over it, on
// a grid of a row every 50 hundredths, snapping off, channel 1 selected.
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "app/sync_editor.h"
#include "sync/demo_sync.h"

namespace moxa::app::testing {

// Channel 1 holds dots at 1, 2 and 3 s with values 1, 2, 3; channel 2 none.
inline const char* const kScript =
    "*CHANNELS {\n"
    "  *CHANNEL {\n"
    "    *DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 }\n"
    "    *DOT { *FRAME 200 *QUANTITY 1 *VALUE 1 2 }\n"
    "    *DOT { *FRAME 300 *QUANTITY 1 *VALUE 1 3 }\n"
    "  }\n"
    "  *CHANNEL { }\n"
    "}\n"
    "*PARTS {\n"
    "  *PART { *NAME FUZZY *START -1 *STOP 1000 }\n"
    "  *PART { *NAME DOTS *START 100 *STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n"
    "}\n";

using Dots = std::vector<std::pair<double, float>>;  // time, first value

inline Dots DotsOf(const sync::TSyncChannel& channel) {
  Dots dots;
  for (const auto& dot : channel.Dots) dots.emplace_back(dot.Frame, dot.Values.empty() ? -1.0f : dot.Values[0]);
  return dots;
}

struct Fixture {
  std::unique_ptr<sync::TMp3SyncTokenizer> reader;
  std::unique_ptr<TSyncEditor> editor;
  Fixture() {
    std::istringstream in(kScript);
    reader = std::make_unique<sync::TMp3SyncTokenizer>(in, "sync.vrb");
    editor = std::make_unique<TSyncEditor>(reader->SyncModel, reader->Original);
    editor->SetGrid(analysis::TBeatGrid{120.0, 0.0});  // a row every 50 hundredths
    editor->SetSnapping(false);
    editor->SelectChannel(0);
  }
};

}  // namespace moxa::app::testing
