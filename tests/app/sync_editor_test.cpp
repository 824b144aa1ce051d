// Dev mode's editing model, without GL: each case is a list of steps (each
// with what it must answer) and the model it must leave.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/sync_editor.h"
#include "sync/demo_sync.h"
#include "tests/app/editor_fixture.h"

namespace moxa::app {
namespace {

using Edge = TSyncEditor::TEdge;

using testing::Dots;
using testing::DotsOf;
using testing::Fixture;

// Holds just the part fields the cases compare, with exact equality: the expected times are whole
// hundredths of a second.
struct Part {
  std::string name;
  double start, stop;
  std::vector<int32_t> channels;
  bool operator==(const Part& other) const {
    return name == other.name && start == other.start && stop == other.stop && channels == other.channels;
  }
};

// Keeps the model's order, so comparing the lists also checks that a new part goes last and that
// undone parts return to their places.
std::vector<Part> PartsOf(const sync::TSyncDemo& model) {
  std::vector<Part> parts;
  for (const auto& part : model.Parts) parts.push_back({part.Name, part.StartTime, part.StopTime, part.ChannelNumbers});
  return parts;
}

// Pairs of time and value, as loaded; refused or undone edits must leave exactly these.
const Dots kFirstChannel = {{100, 1}, {200, 2}, {300, 3}};
// Channel numbers in a part count from 1, while SelectChannel and SelectPart take an index from 0.
const std::vector<Part> kParts = {{"FUZZY", -1, 1000, {}}, {"DOTS", 100, 500, {1}}};

struct Step {
  std::function<bool(TSyncEditor&)> run;
  // Selections, settings and a copy are expected to answer true as well, though they change no dot
  // or part.
  bool changes;  // what it answers: true when the model changed
};

// Fields left out take their defaults and are still checked: a case that stops after first demands
// an empty second channel, the loaded parts and no selected dot. Only modified goes unchecked when
// left out.
struct Case {
  const char* name;
  std::vector<Step> steps;
  Dots first;                                 // channel 1 afterwards
  Dots second = {};                           // channel 2 afterwards
  std::vector<Part> parts = kParts;           // afterwards
  std::vector<std::size_t> selected = {};     // selected dots afterwards
  std::optional<bool> modified = std::nullopt;
};

// The comma answers true whatever SetSnapping gives. Cases without this step run unsnapped: 260
// stays 260 instead of going to the row at 250.
Step Snap(bool on) {
  return {[on](TSyncEditor& e) { return e.SetSnapping(on), true; }, true};
}
// Both ends count: 100 till 100 picks the dot at 100. The bounds are captured by value because the
// step runs after this function has returned.
Step Select(double from, double till) {
  return {[=](TSyncEditor& e) { return e.SelectDots(from, till); }, true};
}
Step Channel(int index) {
  return {[=](TSyncEditor& e) { return e.SelectChannel(index); }, true};
}
Step Do(std::function<bool(TSyncEditor&)> run, bool changes = true) { return {std::move(run), changes}; }

// Times are hundredths of a second, onsets seconds. Snapping goes to the nearest row or onset, and
// rows lie 50 apart: 163 is 13 from 150 and lands there. With an onset at 1.62 s, 170 is 8 from
// 162 but 20 from 150, so the onset wins; 140 is 22 from 162 but 10 from 150, so the row wins.
// Three rows a beat give 150, 166.67 and 183.33, and 160 is nearest to the second.
std::vector<Case> Cases() {
  // A paste keeps the dots' spacing and is refused whole: 100, 200 and 300 pasted at 900 would end
  // at 1100, past the show's end at 1000, so none is added. From 130 the row before is 100, where
  // a dot stands, and the next is 150. A part's stop asked for at 90 with its start at 150 becomes
  // 151, one hundredth after the start. A range given as 420 to 180 is turned round and snapped to
  // 200 and 400.
  return {
      {"a dot at a time takes the value of the dot before it",
       {Do([](TSyncEditor& e) { return e.AddDot(149.6); })},
       {{100, 1}, {150, 1}, {200, 2}, {300, 3}},
       {},
       kParts,
       {1}},
      {"before every dot it takes the value of the one after it",
       {Do([](TSyncEditor& e) { return e.AddDot(50); })},
       {{50, 1}, {100, 1}, {200, 2}, {300, 3}},
       {},
       kParts,
       {0}},
      {"snapped to the nearest grid row",
       {Snap(true), Do([](TSyncEditor& e) { return e.AddDot(163); })},
       {{100, 1}, {150, 1}, {200, 2}, {300, 3}},
       {},
       kParts,
       {1}},
      {"snapped to an onset nearer than the row",
       {Snap(true), Do([](TSyncEditor& e) { return e.SetOnsets({1.62, 2.9}), e.AddDot(170); })},
       {{100, 1}, {162, 1}, {200, 2}, {300, 3}},
       {},
       kParts,
       {1}},
      {"an onset farther than the row is not taken",
       {Snap(true), Do([](TSyncEditor& e) { return e.SetOnsets({1.62}), e.AddDot(140); })},
       {{100, 1}, {150, 1}, {200, 2}, {300, 3}},
       {},
       kParts,
       {1}},
      {"three rows a beat: a row at 166.67 lands on 167",
       {Snap(true), Do([](TSyncEditor& e) { return e.SetRowsPerBeat(3) && e.AddDot(160); })},
       {{100, 1}, {167, 1}, {200, 2}, {300, 3}},
       {},
       kParts,
       {1}},
      {"onto a dot: nothing added, that dot selected",
       {Do([](TSyncEditor& e) { return e.AddDot(200.4); }, false)},
       kFirstChannel,
       {},
       kParts,
       {1}},
      {"past the show's end: at the end",
       {Do([](TSyncEditor& e) { return e.AddDot(5000); })},
       {{100, 1}, {200, 2}, {300, 3}, {1000, 3}},
       {},
       kParts,
       {3}},
      {"the new dot's value set and stepped",
       {Do([](TSyncEditor& e) { return e.AddDot(250); }), Do([](TSyncEditor& e) { return e.SetValue(7); }),
        Do([](TSyncEditor& e) { return e.ChangeValue(-1); })},
       {{100, 1}, {200, 2}, {250, 6}, {300, 3}},
       {},
       kParts,
       {2}},
      {"moved by a hundredth",
       {Select(190, 310), Do([](TSyncEditor& e) { return e.MoveDots(1); })},
       {{100, 1}, {201, 2}, {301, 3}},
       {},
       kParts,
       {1, 2}},
      {"moved past another dot: in time order",
       {Select(100, 100), Do([](TSyncEditor& e) { return e.MoveDots(150); })},
       {{200, 2}, {250, 1}, {300, 3}},
       {},
       kParts,
       {1}},
      {"a move onto a dot is refused",
       {Select(100, 100), Do([](TSyncEditor& e) { return e.MoveDots(100.5); }, false)},
       kFirstChannel,
       {},
       kParts,
       {0}},
      {"a move before 0 is refused",
       {Select(100, 200), Do([](TSyncEditor& e) { return e.MoveDots(-101); }, false)},
       kFirstChannel,
       {},
       kParts,
       {0, 1}},
      {"moved by a grid row",
       {Select(200, 200), Do([](TSyncEditor& e) { return e.MoveDotsByRows(1); })},
       {{100, 1}, {250, 2}, {300, 3}},
       {},
       kParts,
       {1}},
      {"a dot between rows moves to the next row, or is refused onto a dot",
       {Do([](TSyncEditor& e) { return e.AddDot(130); }), Do([](TSyncEditor& e) { return e.MoveDotsByRows(-1); }, false),
        Do([](TSyncEditor& e) { return e.MoveDotsByRows(1); })},
       {{100, 1}, {150, 1}, {200, 2}, {300, 3}},
       {},
       kParts,
       {1}},
      {"deleted",
       {Select(150, 250), Do([](TSyncEditor& e) { return e.DeleteDots(); })},
       {{100, 1}, {300, 3}}},
      {"nothing selected: nothing deleted",
       {Do([](TSyncEditor& e) { return e.DeleteDots(); }, false)},
       kFirstChannel},
      {"copied and pasted into another channel",
       {Select(100, 200), Do([](TSyncEditor& e) { return e.Copy(); }, true), Channel(1),
        Do([](TSyncEditor& e) { return e.Paste(400.2); })},
       kFirstChannel,
       {{400, 1}, {500, 2}},
       kParts,
       {0, 1}},
      {"pasted over a dot: it replaces it",
       {Select(100, 200), Do([](TSyncEditor& e) { return e.Copy(); }, true),
        Do([](TSyncEditor& e) { return e.Paste(300); })},
       {{100, 1}, {200, 2}, {300, 1}, {400, 2}},
       {},
       kParts,
       {2, 3}},
      {"pasted past the end: refused",
       {Select(100, 300), Do([](TSyncEditor& e) { return e.Copy(); }, true),
        Do([](TSyncEditor& e) { return e.Paste(900); }, false)},
       kFirstChannel,
       {},
       kParts,
       {0, 1, 2}},
      {"undone and redone",
       {Do([](TSyncEditor& e) { return e.AddDot(250); }), Select(100, 100),
        Do([](TSyncEditor& e) { return e.MoveDots(10); }), Do([](TSyncEditor& e) { return e.Undo(); }),
        Do([](TSyncEditor& e) { return e.Undo(); }), Do([](TSyncEditor& e) { return e.Redo(); })},
       {{100, 1}, {200, 2}, {250, 2}, {300, 3}},
       {},
       kParts,
       {2},
       true},
      {"undone to the model loaded: not modified",
       {Do([](TSyncEditor& e) { return e.AddDot(250); }), Do([](TSyncEditor& e) { return e.Undo(); }),
        Do([](TSyncEditor& e) { return e.Undo(); }, false)},
       kFirstChannel,
       {},
       kParts,
       {},
       false},
      {"a new edit drops what was undone",
       {Do([](TSyncEditor& e) { return e.AddDot(250); }), Do([](TSyncEditor& e) { return e.Undo(); }),
        Do([](TSyncEditor& e) { return e.AddDot(260); }), Do([](TSyncEditor& e) { return e.Redo(); }, false)},
       {{100, 1}, {200, 2}, {260, 2}, {300, 3}},
       {},
       kParts,
       {2}},
      {"a part's edges, snapped and kept apart",
       {Snap(true), Do([](TSyncEditor& e) { return e.SelectPart(1) && e.MovePartEdge(Edge::Start, 163); }),
        Do([](TSyncEditor& e) { return e.MovePartEdge(Edge::Stop, 90); })},
       kFirstChannel,
       {},
       {{"FUZZY", -1, 1000, {}}, {"DOTS", 150, 151, {1}}}},
      {"a new part over a range, last",
       {Snap(true), Do([](TSyncEditor& e) { return e.NewPart("FADE", 420, 180) && e.SelectedPart() == 2; })},
       kFirstChannel,
       {},
       {{"FUZZY", -1, 1000, {}}, {"DOTS", 100, 500, {1}}, {"FADE", 200, 400, {}}}},
      {"a part's channels; one that does not exist is refused",
       {Do([](TSyncEditor& e) { return e.SelectPart(0) && e.SetPartChannels({2, 1}); }),
        Do([](TSyncEditor& e) { return e.SetPartChannels({3}); }, false)},
       kFirstChannel,
       {},
       {{"FUZZY", -1, 1000, {2, 1}}, {"DOTS", 100, 500, {1}}}},
      {"a part deleted, but not the last one",
       {Do([](TSyncEditor& e) { return e.SelectPart(0) && e.DeletePart(); }),
        Do([](TSyncEditor& e) { return e.SelectPart(0) && e.DeletePart(); }, false)},
       kFirstChannel,
       {},
       {{"DOTS", 100, 500, {1}}}},
      {"part edits undone",
       {Do([](TSyncEditor& e) { return e.SelectPart(0) && e.DeletePart(); }),
        Do([](TSyncEditor& e) { return e.NewPart("BOLL", 0, 50); }), Do([](TSyncEditor& e) { return e.Undo(); }),
        Do([](TSyncEditor& e) { return e.Undo(); })},
       kFirstChannel,
       {},
       kParts,
       {},
       false},
  };
}

TEST(SyncEditor, EditsLeaveTheModelTheyMust) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, or selection, snapping and history would carry over into the
    // next one.
    Fixture f;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // The step runs once, inside the comparison. EXPECT lets the later steps and the final
      // checks go on after a wrong answer; the refusal text is read only then, after the step.
      EXPECT_EQ(c.steps[i].run(*f.editor), c.steps[i].changes) << "step " << i + 1 << ": " << f.editor->Refusal();
    }
    const sync::TSyncDemo& model = f.reader->SyncModel;
    EXPECT_EQ(DotsOf(model.Channels[0]), c.first);
    EXPECT_EQ(DotsOf(model.Channels[1]), c.second);
    EXPECT_EQ(PartsOf(model), c.parts);
    // These are indexes into the channel after the edit: a dot moved from 100 to 250 is now
    // second, so its selection must have become 1.
    EXPECT_EQ(f.editor->SelectedDots(), c.selected);
    if (c.modified) {
      EXPECT_EQ(f.editor->Modified(), *c.modified);
    }
    for (const auto& channel : model.Channels) EXPECT_TRUE(channel.InFrameOrder);
  }
}

TEST(SyncEditor, AnEditIsInTheModelTheShowReads) {
  Fixture f;
  ASSERT_TRUE(f.editor->AddDot(250));
  const sync::TSyncDot* due = nullptr;
  // The loaded dots at 200 and 300 lie outside 240 to 260, so only the added dot can be found.
  ASSERT_TRUE(sync::FindDueDot(f.reader->SyncModel, 0, due, 240, 260));
  EXPECT_EQ(due->Frame, 250);
  ASSERT_TRUE(f.editor->Undo());
  // The undo may have taken away the dot due points to, so only the answer is checked and due is
  // not read.
  EXPECT_FALSE(sync::FindDueDot(f.reader->SyncModel, 0, due, 240, 260));
}

TEST(SyncEditor, ModifiedUntilSavedOrUndoneToTheSavedModel) {
  Fixture f;
  EXPECT_FALSE(f.editor->Modified());
  ASSERT_TRUE(f.editor->AddDot(250));
  EXPECT_TRUE(f.editor->Modified());
  // Marking the model saved keeps the history, so the undo below still works and leads away from
  // the saved model.
  f.editor->MarkSaved();
  EXPECT_FALSE(f.editor->Modified());
  ASSERT_TRUE(f.editor->Undo());
  EXPECT_TRUE(f.editor->Modified());
  ASSERT_TRUE(f.editor->Redo());
  EXPECT_FALSE(f.editor->Modified());
  // The saved model among the steps a new edit drops can no longer be reached.
  ASSERT_TRUE(f.editor->Undo());
  ASSERT_TRUE(f.editor->AddDot(260));
  ASSERT_TRUE(f.editor->Undo());
  // Adding 260 took the place of the step that led to the saved model with 250. The undo ends at
  // the loaded model, which is not the saved one.
  EXPECT_TRUE(f.editor->Modified());
}

TEST(SyncEditor, WithoutAGridNothingSnaps) {
  Fixture f;
  f.editor->SetGrid(std::nullopt);
  f.editor->SetSnapping(true);
  // Snapping is on, yet the time is only rounded to a whole hundredth; the fixture's grid would
  // have taken it to 150.
  EXPECT_EQ(f.editor->Landing(163.4), 163);
  ASSERT_TRUE(f.editor->SelectDots(100, 100));
  EXPECT_FALSE(f.editor->MoveDotsByRows(1));
  EXPECT_EQ(f.editor->Refusal(), "there is no beat grid (the soundtrack was not analysed)");
  f.editor->SetGrid(analysis::TBeatGrid{0.0, 0.0});  // no tempo: no grid either
  EXPECT_FALSE(f.editor->Grid().has_value());
}

TEST(SyncEditor, AChannelOutOfTimeOrderKeepsTheRestOfItsOrder) {
  std::istringstream in("*CHANNELS { *CHANNEL { *DOT { *FRAME 300 } *DOT { *FRAME 100 } } }"
                        "*PARTS { *PART { *NAME A *START 0 *STOP 1000 } }");
  sync::TMp3SyncTokenizer reader(in);
  TSyncEditor editor(reader.SyncModel, reader.Original);
  editor.SetSnapping(false);
  editor.SelectChannel(0);
  ASSERT_TRUE(editor.AddDot(200));
  // The new dot goes before the first later one, 300, and the others are not sorted. The script
  // gives its dots no value, which reads as -1 here; with no dot before it, the new one takes the
  // same.
  EXPECT_EQ(DotsOf(reader.SyncModel.Channels[0]), (Dots{{200, -1}, {300, -1}, {100, -1}}));
  EXPECT_FALSE(reader.SyncModel.Channels[0].InFrameOrder);
}

// The history gets one step more than its limit: the added dot, then kMaxSteps value changes, each
// a step of its own. The oldest, the added dot, drops out.
TEST(SyncEditor, OldStepsBeyondTheLimitAreForgotten) {
  Fixture f;
  ASSERT_TRUE(f.editor->AddDot(250));
  for (std::size_t i = 0; i < TSyncEditor::kMaxSteps; ++i) ASSERT_TRUE(f.editor->ChangeValue(1));
  std::size_t undone = 0;
  while (f.editor->Undo()) ++undone;
  EXPECT_EQ(undone, TSyncEditor::kMaxSteps);
  // The value is back at the 2 taken from the dot at 200, but the dot itself can no longer be
  // undone.
  EXPECT_EQ(DotsOf(f.reader->SyncModel.Channels[0]), (Dots{{100, 1}, {200, 2}, {250, 2}, {300, 3}}));
  // With the oldest step gone, no undo reaches the loaded model, so it must still count as
  // modified.
  EXPECT_TRUE(f.editor->Modified());
}

}  // namespace
}  // namespace moxa::app
