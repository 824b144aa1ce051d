// Dev mode's editing and beat grid keys, without GL: each key event, from a
// known editor, must make the editor call it stands for (seen in the model,
// the selection or the editor's switches), and the keys that are not
// editing keys must be left to dev mode's others.
#include "app/edit_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/beat_grid_keys.h"
#include "sync/demo_sync.h"
#include "tests/app/editor_fixture.h"

namespace moxa::app {
namespace {

using platform::InputEvent;

using testing::DotsOf;
using testing::Dots;
using testing::Fixture;

InputEvent Key(int code, bool shift = false, bool ctrl = false) {
  InputEvent key;
  key.Key = code;
  key.Shift = shift;
  key.Ctrl = ctrl;
  return key;
}
InputEvent Ctrl(int code, bool shift = false) { return Key(code, shift, true); }

struct Case {
  const char* name;
  std::vector<InputEvent> before;  // keys pressed first (each must be taken)
  InputEvent key;
  TEditMoment moment;
  TEditKeyResult result;
  Dots channel1;
  std::vector<size_t> selected;
};

const Dots kStart = {{100, 1}, {200, 2}, {300, 3}};

TEditMoment At(double hundredths) { return {hundredths, std::nullopt, std::nullopt}; }

TEST(EditKeysTest, EachKeyMakesItsEditorCall) {
  const std::vector<Case> cases = {
      {"Return adds a dot at the key's moment, taking the previous value", {}, Key(platform::kReturnKey), At(123.4),
       TEditKeyResult::Done, {{100, 1}, {123, 1}, {200, 2}, {300, 3}}, {1}},
      {"Return on a dot selects it instead", {}, Key(platform::kReturnKey), At(200), TEditKeyResult::Refused,
       kStart, {1}},
      {"a digit sets the selected dot's value", {Ctrl('a')}, Key('7'), At(0), TEditKeyResult::Done,
       {{100, 7}, {200, 7}, {300, 7}}, {0, 1, 2}},
      {"Up adds one", {Key(platform::kReturnKey)}, Key(platform::kUpKey), At(150), TEditKeyResult::Done,
       {{100, 1}, {150, 2}, {200, 2}, {300, 3}}, {1}},
      {"Shift+Down takes ten", {Key(platform::kReturnKey)}, Key(platform::kDownKey, true), At(150),
       TEditKeyResult::Done, {{100, 1}, {150, -9}, {200, 2}, {300, 3}}, {1}},
      {"Ctrl+Right moves the selection one hundredth later", {Key(platform::kReturnKey)},
       Ctrl(platform::kRightKey), At(150), TEditKeyResult::Done, {{100, 1}, {151, 1}, {200, 2}, {300, 3}}, {1}},
      {"Ctrl+Shift+Left moves it to the grid row before", {Key(platform::kReturnKey)},
       Ctrl(platform::kLeftKey, true), At(160), TEditKeyResult::Done, {{100, 1}, {150, 1}, {200, 2}, {300, 3}},
       {1}},
      {"Delete deletes the selected dots", {Key(platform::kReturnKey)}, Key(platform::kDeleteKey), At(150),
       TEditKeyResult::Done, kStart, {}},
      {"Ctrl+C then Ctrl+V pastes at the key's moment", {Ctrl('a'), Ctrl('c')}, Ctrl('v'), At(600),
       TEditKeyResult::Done, {{100, 1}, {200, 2}, {300, 3}, {600, 1}, {700, 2}, {800, 3}}, {3, 4, 5}},
      {"Ctrl+Z undoes the last edit", {Key(platform::kReturnKey)}, Ctrl('z'), At(150), TEditKeyResult::Done,
       kStart, {}},
      {"Ctrl+Y redoes it", {Key(platform::kReturnKey), Ctrl('z')}, Ctrl('y'), At(150), TEditKeyResult::Done,
       {{100, 1}, {150, 1}, {200, 2}, {300, 3}}, {1}},
      {"Ctrl+Shift+Z redoes too", {Key(platform::kReturnKey), Ctrl('z')}, Ctrl('z', true), At(150),
       TEditKeyResult::Done, {{100, 1}, {150, 1}, {200, 2}, {300, 3}}, {1}},
      {"Ctrl+Z with nothing done is refused", {}, Ctrl('z'), At(0), TEditKeyResult::Refused, kStart, {}},
      {"plain Left is not an editing key (it seeks)", {}, Key(platform::kLeftKey), At(0), TEditKeyResult::NotMine,
       kStart, {}},
      {"Space is not one either", {}, Key(platform::kSpaceKey), At(0), TEditKeyResult::NotMine, kStart, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    for (const InputEvent& key : c.before) ASSERT_NE(EditKey(*f.editor, key, c.moment), TEditKeyResult::NotMine);
    EXPECT_EQ(EditKey(*f.editor, c.key, c.moment), c.result);
    EXPECT_EQ(DotsOf(f.editor->Model().Channels[0]), c.channel1);
    EXPECT_EQ(f.editor->SelectedDots(), c.selected);
  }
}

TEST(EditKeysTest, SnappingKeyLandsTheTapOnTheGrid) {
  Fixture f;
  ASSERT_EQ(EditKey(*f.editor, Key('s'), At(0)), TEditKeyResult::Done);
  EXPECT_TRUE(f.editor->Snapping());
  ASSERT_EQ(EditKey(*f.editor, Key(platform::kReturnKey), At(641.7)), TEditKeyResult::Done);
  EXPECT_EQ(DotsOf(f.editor->Model().Channels[0]).back(), (std::pair<double, float>{650, 3}));
  ASSERT_EQ(EditKey(*f.editor, Key('s'), At(0)), TEditKeyResult::Done);
  EXPECT_FALSE(f.editor->Snapping());
}

TEST(EditKeysTest, ChannelPartAndPartEditKeys) {
  Fixture f;
  const auto part = [&](int index) { return f.editor->Model().Parts[static_cast<size_t>(index)]; };
  // Page Down: the next channel; Shift+Page Down: the next part (from none: the first).
  EXPECT_EQ(EditKey(*f.editor, Key(platform::kPageDownKey), At(0)), TEditKeyResult::Done);
  EXPECT_EQ(f.editor->SelectedChannel(), 1);
  EXPECT_EQ(EditKey(*f.editor, Key(platform::kPageDownKey), At(0)), TEditKeyResult::Done);
  EXPECT_EQ(f.editor->SelectedChannel(), 1) << "the last channel stays selected";
  EXPECT_EQ(EditKey(*f.editor, Key(platform::kPageUpKey), At(0)), TEditKeyResult::Done);
  EXPECT_EQ(f.editor->SelectedChannel(), 0);
  EXPECT_EQ(EditKey(*f.editor, Key(platform::kPageDownKey, true), At(0)), TEditKeyResult::Done);
  EXPECT_EQ(f.editor->SelectedPart(), 0);
  // C: channel 1 into the selected part's channels, and out again.
  EXPECT_EQ(EditKey(*f.editor, Key('c'), At(0)), TEditKeyResult::Done);
  EXPECT_EQ(part(0).ChannelNumbers, (std::vector<int32_t>{1}));
  EXPECT_EQ(EditKey(*f.editor, Key('c'), At(0)), TEditKeyResult::Done);
  EXPECT_TRUE(part(0).ChannelNumbers.empty());
  // Ctrl+[ and Ctrl+]: the selected part's edges at the key's moment.
  EXPECT_EQ(EditKey(*f.editor, Ctrl('['), At(20)), TEditKeyResult::Done);
  EXPECT_EQ(EditKey(*f.editor, Ctrl(']'), At(900)), TEditKeyResult::Done);
  EXPECT_EQ(part(0).StartTime, 20);
  EXPECT_EQ(part(0).StopTime, 900);
  // N: refused without a loop range (and says so), else a part of the selected one's effect over it.
  EXPECT_EQ(EditKey(*f.editor, Key('n'), At(0)), TEditKeyResult::Refused);
  EXPECT_NE(RefusalOf(*f.editor, Key('n'), At(0)).find("loop range"), std::string::npos);
  const TEditMoment loop{0, 200.0, 400.0};
  EXPECT_EQ(EditKey(*f.editor, Key('n'), loop), TEditKeyResult::Done);
  ASSERT_EQ(f.editor->Model().Parts.size(), 3u);
  EXPECT_EQ(part(2).Name, "FUZZY");
  EXPECT_EQ(part(2).StartTime, 200);
  EXPECT_EQ(part(2).StopTime, 400);
  // Shift+Delete deletes the selected part (the new one).
  EXPECT_EQ(EditKey(*f.editor, Key(platform::kDeleteKey, true), At(0)), TEditKeyResult::Done);
  EXPECT_EQ(f.editor->Model().Parts.size(), 2u);
  // Ctrl+N: a new channel, selected.
  EXPECT_EQ(EditKey(*f.editor, Ctrl('n'), At(0)), TEditKeyResult::Done);
  EXPECT_EQ(f.editor->Model().Channels.size(), 3u);
  EXPECT_EQ(f.editor->SelectedChannel(), 2);
}

InputEvent Grid(int code) { return Key(code); }

TEST(BeatGridKeysTest, TempoAndFirstBeatKeys) {
  struct GridCase {
    const char* name;
    int key;
    analysis::TBeatGrid expected;
  };
  const std::vector<GridCase> cases = {
      {"F5: 0.1 BPM slower", platform::kF5Key, {119.9, 0.1}},
      {"F6: 0.1 BPM faster", platform::kF6Key, {120.1, 0.1}},
      {"F7: first beat a hundredth earlier", platform::kF7Key, {120.0, 0.09}},
      {"F8: first beat a hundredth later", platform::kF8Key, {120.0, 0.11}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    analysis::TBeatGrid grid{120.0, 0.1};
    TTapTempo taps;
    EXPECT_TRUE(GridKey(grid, taps, Grid(c.key), 0.0));
    EXPECT_NEAR(grid.bpm, c.expected.bpm, 1e-9);
    EXPECT_NEAR(grid.first_beat, c.expected.first_beat, 1e-9);
  }
  analysis::TBeatGrid grid{120.0, 0.0};
  TTapTempo taps;
  EXPECT_TRUE(GridKey(grid, taps, Grid(platform::kF7Key), 0.0));
  EXPECT_NEAR(grid.first_beat, 0.49, 1e-9) << "earlier than 0: the same grid a beat on";
  EXPECT_FALSE(GridKey(grid, taps, Grid('x'), 0.0));
  EXPECT_FALSE(GridKey(grid, taps, Ctrl('t'), 0.0));
}

TEST(BeatGridKeysTest, TapTempoFromTheIntervalsOfTheLastTaps) {
  analysis::TBeatGrid grid{120.0, 0.0};
  TTapTempo taps;
  EXPECT_TRUE(GridKey(grid, taps, Key('t'), 10.0));
  EXPECT_EQ(grid.bpm, 120.0) << "one tap makes no tempo";
  // Taps at 100 BPM (0.6 s apart), the last at 11.8 s: the first beat 11.8 - 19 beats = 0.4 s.
  for (double at : {10.6, 11.2, 11.8}) EXPECT_TRUE(GridKey(grid, taps, Key('t'), at));
  EXPECT_NEAR(grid.bpm, 100.0, 1e-9);
  EXPECT_NEAR(grid.first_beat, 0.4, 1e-9);
  // After a pause of more than kTapGap a new series starts: its tempo alone.
  for (double at : {20.0, 20.5}) EXPECT_TRUE(GridKey(grid, taps, Key('t'), at));
  EXPECT_NEAR(grid.bpm, 120.0, 1e-9);
  // Only the last kMaxTaps taps count.
  TTapTempo series;
  for (int i = 0; i < 20; ++i) series.Tap(i < 10 ? i * 1.0 : 9.0 + (i - 9) * 0.5);
  EXPECT_NEAR(*series.Bpm(), 120.0, 1e-9);
}

}  // namespace
}  // namespace moxa::app
