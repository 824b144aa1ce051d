// What the sync editor's history costs: measured in a child process
// (tests/support/memory_probe.h), so this file runs on Linux only.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/sync_editor.h"
#include "sync/demo_sync.h"
#include "sync/sync_writer.h"
#include "tests/support/memory_probe.h"

namespace moxa::app {
namespace {

// History grows with what the edits change, not with the channel they
// change: a thousand steps of every dot edit on a channel of 3,000 dots (two
// whole copies a step would be about 0.5 GB) stay within a few megabytes;
// undoing them all gives back the script's own bytes, and redoing them the
// edited model.
TEST(SyncEditor, HistoryKeepsWhatEachStepChangedNotTheWholeChannel) {
  const moxa::testing::MeasuredRun run = moxa::testing::RunMeasured([] {
    std::string script = "*CHANNELS {\n  *CHANNEL {\n";
    for (int dot = 0; dot < 3000; ++dot)
      script += "    *DOT { *FRAME " + std::to_string(100 + dot * 10) + " *QUANTITY 1 *VALUE 1 " + std::to_string(dot) + " }\n";
    script += "  }\n}\n*PARTS {\n  *PART { *NAME DOTS *START 0 *STOP 40000 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n}\n";
    std::istringstream in(script);
    sync::TMp3SyncTokenizer reader(in, "sync.vrb");
    TSyncEditor editor(reader.SyncModel, reader.Original);
    editor.SetSnapping(false);
    editor.SelectChannel(0);
    std::size_t steps = 0;
    for (int i = 0; steps < TSyncEditor::kMaxSteps; ++i) {
      const double time = 100 + (i * 37 % 2900) * 10;
      editor.SelectDots(time, time);
      switch (i % 4) {
        case 0: steps += editor.ChangeValue(1); break;
        case 1: steps += editor.AddDot(time + 5); break;
        case 2: steps += editor.MoveDots(3); break;
        default: steps += editor.DeleteDots(); break;
      }
    }
    const sync::TSyncDemo edited = reader.SyncModel;
    while (editor.Undo()) {
    }
    if (sync::WriteSyncScript(reader.SyncModel, reader.Original.get(), "sync.vrb").Text != script)
      return std::string("undone, the script is not its own bytes");
    while (editor.Redo()) {
    }
    return std::string(sync::SameModel(reader.SyncModel, edited) ? "undone and redone" : "redone, not the edited model");
  });
  ASSERT_TRUE(run.Ended);
  EXPECT_EQ(run.Outcome, "undone and redone");
  if (moxa::testing::kPeakIsTheWorksOwn) {
    EXPECT_LT(run.PeakGrowth, int64_t{32} << 20);
  }
}

}  // namespace
}  // namespace moxa::app
