// The status strip's text, without drawing.
#include "app/status_strip.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sync/demo_sync.h"

namespace moxa::app {
namespace {

TEST(StatusStripTest, StatusLineShowsHundredthsFpsLoopAndPause) {
  struct Case {
    TStripState state;
    std::string line;
  };
  TStripState playing;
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
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 0.0), "Fuzzy");
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 1.5), "Fuzzy DOTS");
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 2.0), "Fuzzy") << "both bounds exclusive";
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 2.5), "Fuzzy fade");
  EXPECT_EQ(LivePartsLine(reader.SyncModel, 6.0), "(no part live)");
}

}  // namespace
}  // namespace moxa::app
