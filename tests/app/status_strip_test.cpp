// The status strip's text, without drawing.
#include "app/status_strip.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "sync/demo_sync.h"

namespace moxa::app {
namespace {

TEST(StatusStripTest, StatusLineShowsHundredthsFpsLoopAndPause) {
  struct Case {
    TStripState state;
    std::string line;
  };
  TStripState playing;
  // Both numbers are rounded, not cut: 12.345 prints as 12.35 and 59.6 as 60. Each later state is
  // a copy of the one before it, so the paused one still has the loop start of 10.00 while its
  // missing end prints as "-".
  playing.Seconds = 12.345;
  playing.Fps = 59.6;
  TStripState looping = playing;
  looping.LoopStart = 10.0;
  looping.LoopEnd = 12.5;
  looping.Looping = true;
  TStripState paused = looping;
  paused.Looping = false;
  paused.LoopEnd.reset();
  paused.Paused = true;
  const std::vector<Case> cases = {
      {playing, "12.35 s   60 fps   loop - to - off"},
      {looping, "12.35 s   60 fps   loop 10.00 to 12.50 on"},
      {paused, "12.35 s   60 fps   loop 10.00 to - off   PAUSED"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusLine(c.state), c.line);
}

TEST(StatusStripTest, LivePartsAreTheScriptPartsLiveAtTheTimeInFileOrder) {
  std::istringstream script(
      "*PARTS { *PART { *NAME Fuzzy *START -1 *STOP 500 } *PART { *NAME DOTS *START 100 *STOP 200 }"
      " *PART { *NAME fade *START 200 *STOP 300 } }");
  const sync::TMp3SyncTokenizer reader(script);
  // The script counts in hundredths and the call takes seconds. Fuzzy starts at -1 because bounds
  // are exclusive: with a start of 0 it would not be live at 0.0. At 2.0, which is 200, DOTS has
  // just stopped and fade has not begun, so neither is listed.
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 0.0), "Fuzzy");
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 1.5), "Fuzzy DOTS");
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 2.0), "Fuzzy") << "both bounds exclusive";
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 2.5), "Fuzzy fade");
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 6.0), "(no part live)");
}

TEST(StatusStripTest, WrapTextBreaksAtSpacesWithinTheColumnsAndNeverLosesACharacter) {
  struct Case {
    const char* text;
    size_t columns;
    std::vector<std::string> lines;
  };
  // The one space or newline at a break is dropped, while other spaces stay, as in "hs  here". A
  // word longer than the columns is cut: 31 characters at 10 columns give three full lines and one
  // of a single character. Empty text gives no line at all, and text of exactly the column count
  // stays whole.
  const std::vector<Case> cases = {
      {"short", 10, {"short"}},
      {"", 10, {}},
      {"sync.vrb: part DOTZ names no effect", 12, {"sync.vrb:", "part DOTZ", "names no", "effect"}},
      {"a_very_long_path_without_spaces", 10, {"a_very_lon", "g_path_wit", "hout_space", "s"}},
      {"two\nparagraphs  here", 8, {"two", "paragrap", "hs  here"}},
      {"exactly ten", 11, {"exactly ten"}},
      {"exactly ten", 7, {"exactly", "ten"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.columns), c.lines) << c.text;
}

// What a window of each size shows of the strip: never more than a quarter of
// its height, the status line first, every line within the width, and the
// timeline below the text, keeping at least three lines' height before text
// takes its room.
TEST(StatusStripTest, TheStripStaysWithinAQuarterOfTheWindowAndWrapsEveryLine) {
  constexpr int cell = 7, line = 15;
  // With 199 characters this is wider than the 182 cells of 7 pixels that fit in 1280, the widest
  // window below, so it has to wrap in every case.
  const std::string longError =
      "sync.vrb:41: part \"DOTZ\" names no effect of the show (known: FUZZY, CLEAN, DOTS, FADE, FADEFG, KNOT, LOGO, "
      "BLOM_FG, BLOM_BG, STILL, WIPE, TITLE) and is skipped; the rest of the script plays as before";
  struct Case {
    const char* name;
    int width, height;
    TTimelineNeeds needs;
    int messages;
    bool rowEach;    // a labelled row per part
    bool moreLine;   // the last line says how many are left out
  };
  // Eighteen rows of one 15-pixel text line would take 270 pixels. That is more than the 192 which
  // a quarter of a 768-pixel window gives the whole strip, but less than the 450 of the 1800-pixel
  // one, the only case expecting a row for each part.
  const std::vector<Case> cases = {
      {"the show's 18 parts, one error", 640, 480, {18, 4, 8}, 1, false, true},
      {"the show's 18 parts, one error, a larger window", 1024, 768, {18, 4, 8}, 1, false, false},
      {"150 parts", 1024, 768, {150, 150, 8}, 1, false, false},
      {"the show in a tall window", 1280, 1800, {18, 4, 8}, 1, true, false},
      {"ten long errors", 640, 480, {18, 4, 8}, 10, false, true},
      {"a narrow window", 200, 480, {18, 4, 8}, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The final true asks for the line about the missing analysis, the Info line expected last
    // below.
    TStripText text{"12.35 s   60 fps   loop 10.00 to 12.50 on   PAUSED", "FUZZY BLOM_FG KNOT", {}, true};
    for (int m = 0; m < c.messages; ++m) text.Messages.push_back({TMessageKind::Error, longError});
    const TStripLayout layout = LayoutStrip(c.width, c.height, cell, line, text, c.needs);
    const TTimelineLayout& timeline = layout.Timeline;
    EXPECT_GE(layout.Top, c.height - c.height / 4);
    EXPECT_EQ(timeline.Top + timeline.Height + TStatusStrip::kMargin, c.height);
    EXPECT_GE(timeline.Height, TStatusStrip::kMinTimelineLines * line - 1) << "the timeline keeps its floor";
    EXPECT_EQ(timeline.PartRowEach, c.rowEach);
    EXPECT_GE(timeline.PartRows, 1);
    EXPECT_GE(timeline.ChannelRows, 1);
    // Stops the test here if there are no lines, since front() and back() of an empty vector are
    // undefined.
    ASSERT_FALSE(layout.Lines.empty());
    EXPECT_EQ(layout.Lines.front().Kind, TLineKind::Status);
    EXPECT_EQ(layout.Lines.front().Text.rfind("12.35 s", 0), 0u) << "the time comes first";
    const size_t columns = static_cast<size_t>((c.width - 2 * TStatusStrip::kMargin) / cell);
    for (const TStripLine& l : layout.Lines) {
      EXPECT_LE(l.Text.size(), columns) << l.Text;
      EXPECT_GE(l.Y, layout.Top);
      EXPECT_LE(l.Y + line, timeline.Top) << l.Text;
    }
    // Compared as two booleans, so a count line that appears without need fails as well as one
    // that is missing. When lines are left out the Info line may be among them, so its place is
    // checked only when everything fits.
    EXPECT_EQ(layout.Lines.back().Kind == TLineKind::More, c.moreLine) << layout.Lines.back().Text;
    if (!c.moreLine) {
      EXPECT_EQ(layout.Lines.back().Kind, TLineKind::Info) << "the missing analysis is said last";
    }
  }
}

TEST(StatusStripTest, TheStatusLineShowsTheBeatGridWhenThereIsAnAnalysis) {
  analysis::TAnalysis analysis;
  analysis.grid = {128.5, 0.25};
  TStripState state;
  state.Seconds = 1.0;
  state.Fps = 60;
  EXPECT_EQ(StatusLine(state), "1.00 s   60 fps   loop - to - off");
  // The state keeps a pointer, so setting grid_found afterwards changes the next line without
  // touching the state. Until it is set, the grid's 128.5 BPM must not be shown.
  state.Analysis = &analysis;
  state.RowsPerBeat = 3;
  EXPECT_EQ(StatusLine(state), "1.00 s   60 fps   loop - to - off   no beat found");
  analysis.grid_found = true;
  EXPECT_EQ(StatusLine(state), "1.00 s   60 fps   loop - to - off   128.50 BPM from 0.25 s, 3/beat");
}

TEST(StatusStripTest, HelpLinesPadTheKeysToOneColumnAndWrapLongEffectsUnderTheirEffect) {
  // The widest key text has 12 characters and two spaces follow it, so effects start at column 14.
  // The longer effect has 25 characters: 39 in all fit in 40 columns, but 30 columns leave only
  // 16, enough for "back / forward" and not for "one" after it.
  const std::vector<TKeyHelp> keys = {{"Space", "pause"}, {"Left / Right", "back / forward one second"}};
  EXPECT_EQ(HelpLines(keys, 40), (std::vector<std::string>{"Space         pause", "Left / Right  back / forward one second"}));
  EXPECT_EQ(HelpLines(keys, 30), (std::vector<std::string>{"Space         pause", "Left / Right  back / forward",
                                                            "              one second"}));
}

TEST(StatusStripTest, ALongMessageIsWrappedWholeAndLeftOutLinesAreCounted) {
  // Without spaces the text can only be cut inside the word, where no character is dropped, so the
  // joined Error lines must equal it exactly.
  const std::string error(250, 'x');
  TStripText text{"0.00 s", "FUZZY", {{TMessageKind::Error, error}, {TMessageKind::Notice, "refused"}}};
  const TTimelineNeeds needs{18, 4, 8};
  const TStripLayout all = LayoutStrip(640, 720, 7, 15, text, needs);
  std::string joined;
  for (const TStripLine& l : all.Lines)
    if (l.Kind == TLineKind::Error) joined += l.Text;
  EXPECT_EQ(joined, error) << "wrapped over " << all.Lines.size() << " lines, nothing cut";
  EXPECT_EQ(all.Lines.back().Kind, TLineKind::Notice);
  EXPECT_EQ(all.Lines.back().Text, "refused");

  // In a lower window only the status line, two lines and the count fit.
  const TStripLayout some = LayoutStrip(640, 480, 7, 15, text, needs);
  // The count line takes a place of its own. The whole text is six lines: status, parts, three of
  // the error and the notice. Four places hold three of them and the count, which leaves three to
  // be counted.
  ASSERT_EQ(some.Lines.size(), 4u);
  EXPECT_EQ(some.Lines[1].Kind, TLineKind::Parts);
  EXPECT_EQ(some.Lines[2].Kind, TLineKind::Error);
  EXPECT_EQ(some.Lines[3].Kind, TLineKind::More);
  EXPECT_EQ(some.Lines[3].Text, "+ 3 more lines") << "two error lines and the notice";
}

}  // namespace
}  // namespace moxa::app
