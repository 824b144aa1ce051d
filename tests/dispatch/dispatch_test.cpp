/*
 * Checks how a frame of the show is dispatched: which script parts are live, which dot values
 * reach a demo part before it renders, and which part gets the clear mask. The tokenizer parses a
 * script text, DispatchFrame works through it with a part table and a clock, and recording parts
 * write the calls they receive into a log that is compared in order. The fixture sets its clock by
 * hand before a frame, while DispatchRun uses a real TTiming on a scripted counter. The part
 * table's name look-up and index limits are tested on their own, without a script.
 */
#include "runtime/dispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/counter.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "runtime/demo_part.h"
#include "runtime/part_table.h"
#include "runtime/timing.h"
#include "sync/demo_sync.h"

namespace moxa::runtime {
namespace {

class ScriptedCounter : public platform::Counter {
 public:
  int64_t Reading() override { return reading; }
  // One million ticks per second, so a reading is in microseconds and a step of 16667 is about
  // 1/60 s.
  int64_t Frequency() override { return 1000000; }
  int64_t reading = 0;
};

class SilentAudio : public platform::Audio {
 public:
  bool Init() override { return true; }
  bool Start() override { return true; }
  uint32_t StreamCreateFile(const std::string&) override { return 0; }
  bool Play(uint32_t) override { return false; }
  uint32_t ChannelGetPosition(uint32_t) override { return 0; }
  bool Playing(uint32_t) override { return false; }
  bool Stop() override { return true; }
  bool Free() override { return true; }
};

// A clock whose two readings the test sets.
class FakeClock : public TTiming {
 public:
  FakeClock() : TTiming(Counter(), Audio()) {}
  float Delta() const override { return delta; }
  double Time() const override { return time; }
  double time = 0.0;
  float delta = 0.0f;

 private:
  // The base reads the counter while it is constructed, so these must exist before it.
  static ScriptedCounter& Counter() {
    // A function-local static is built on the first call, which happens while the base is being
    // initialised; a data member of FakeClock would be built only after the base. The object is
    // shared by all FakeClocks, which does no harm because Time and Delta are overridden.
    static ScriptedCounter counter;
    return counter;
  }
  static SilentAudio& Audio() {
    static SilentAudio audio;
    return audio;
  }
};

// Writes every call it receives into a shared log, as "<name> value <v>" and
// "<name> render <mask> <delta> <time>".
class RecordingPart : public TDemoPart {
 public:
  RecordingPart(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void SetSyncValue(float value) override {
    // The base call keeps SyncValue up to date, which a test reads back after the frame.
    TDemoPart::SetSyncValue(value);
    std::ostringstream s;
    s << name_ << " value " << value;
    log_.push_back(s.str());
  }
  void Render(uint32_t clearMask, float frameDelta, double demoTime) override {
    std::ostringstream s;
    // The mask is written in hexadecimal, so 4100 in the expected logs means 0x4100. The numbers
    // use the stream's default six significant digits.
    s << name_ << " render " << std::hex << clearMask << std::dec << " " << frameDelta << " " << demoTime;
    log_.push_back(s.str());
  }

 private:
  std::string name_;
  // Held by reference, so the log must exist for as long as the part is called; clearing it
  // between frames is fine.
  std::vector<std::string>& log_;
};

class Dispatch : public ::testing::Test {
 protected:
  Dispatch() {
    // The order fixes the indices 0 to 5. FadeBG1 stands before fade to catch a look-up by prefix,
    // and boll is there twice, at 3 and 5, to show which one answers.
    for (const char* name : {"Fuzzy", "Clean", "FadeBG1", "boll", "fade", "boll"}) {
      table_.Add(name, std::make_unique<RecordingPart>(UpperCaseName(name), log_));
    }
    // The sink captures this fixture, so the destructor must put the old one back; otherwise later
    // debug output would write into a destroyed object.
    oldSink_ = platform::SetDebugSink([this](std::string_view s) { debug_.emplace_back(s); });
  }
  ~Dispatch() override { platform::SetDebugSink(oldSink_); }

  void Load(const std::string& script) {
    std::istringstream in(script);
    // The stream dies when Load returns while the reader lives on, so the tokenizer has to finish
    // reading in its constructor.
    reader_ = std::make_unique<sync::TMp3SyncTokenizer>(in);
  }

  // One frame as the main loop runs it: arguments equal to the clock's readings.
  std::vector<std::string> Frame(double time, float delta) {
    // Both logs start empty, so they hold the calls and debug text of this frame alone.
    log_.clear();
    debug_.clear();
    clock_.time = time;
    clock_.delta = delta;
    DispatchFrame(table_, *reader_, clock_, delta, time);
    return log_;
  }

  TPartTable table_;
  FakeClock clock_;
  std::unique_ptr<sync::TMp3SyncTokenizer> reader_;
  std::vector<std::string> log_;
  std::vector<std::string> debug_;
  platform::DebugSink oldSink_;
};

using Log = std::vector<std::string>;

TEST_F(Dispatch, ClearMaskGoesToTheFirstPartFoundAndScriptOrderIsDrawingOrder) {
  Load("*PARTS {"
       " *PART { *NAME Boll2 *START 0 *STOP 100 }"   // not in the table
       " *PART { *NAME fade *START 0 *STOP 100 }"    // the whole key, not FadeBG1
       " *PART { *NAME later *START 50 *STOP 100 }"  // not live yet
       " *PART { *NAME FUZZY *START 0 *STOP 100 }"
       " *PART { *NAME Boll *START 0 *STOP 100 }"    // two entries named BOLL: the first answers
       " *PART { *NAME fuzzy *START 0 *STOP 100 } }");
  // Boll2 comes first but is not in the table, so it does not use up the mask: FADE gets 4100 and
  // the parts after it get 0.
  EXPECT_EQ(Frame(12.5, 1.25f), (Log{"FADE render 4100 1.25 12.5", "FUZZY render 0 1.25 12.5",
                                     "BOLL render 0 1.25 12.5", "FUZZY render 0 1.25 12.5"}));
  // Every live script part writes the time, also the one not in the table.
  EXPECT_EQ(debug_, (Log(5, "12.5")));
  EXPECT_EQ(table_.Find("boll"), table_.At(3));

  // Nothing live (bounds are exclusive): no Render at all, nothing written.
  EXPECT_EQ(Frame(100, 1.0f), Log{});
  EXPECT_EQ(Frame(0, 0.001f), Log{});
  EXPECT_TRUE(debug_.empty());
}

TEST_F(Dispatch, DebugTextIsTheTimeWithFifteenSignificantDigits) {
  // The name is not in the table, so nothing renders and only the debug text is left to compare.
  // The bounds are wide enough to keep the part live at every time below.
  Load("*PARTS { *PART { *NAME nothere *START -1000000000 *STOP 1000000000000 } }");
  // Twelve digits before the point leave three after it, so 123456789012.345678 ends in .346.
  // Below 0.0001 the text changes to exponent form, as with the printf format %.15g.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"}, {1234.0, "1234"}, {1.0 / 3.0, "0.333333333333333"},
      {123456789012.345678, "123456789012.346"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
  };
  for (const auto& [time, text] : cases) {
    Frame(time, 1.0f);
    EXPECT_EQ(debug_, Log{text}) << time;
  }
}

// One script part live from 0 to 10000 on the given channel references,
// one channel of dots, and a run of frames with the values each must deliver.
struct DotCase {
  const char* name;
  const char* dots;
  // The inside of the part's *CHANNELS block. In "*CHANNEL 2 1" the first number is the place in
  // the part's own list and the second is the script channel, both counted from 1.
  const char* references;
  std::vector<std::pair<double, float>> frames;  // time, delta
  std::vector<Log> values;                       // per frame, the SetSyncValue calls
};

// A dot is due when time - delta <= frame < time. At time 100 with delta 10 the window is 90 to
// 100, so a dot at 100 waits; at 110 the window is 100 to 110 and it is delivered. Within a
// window, a dot must also lie later than the one delivered before it: after 105, dots at 103 or
// again at 105 are dropped, but 105.0002 passes. Each channel reference searches from the start,
// so a channel listed twice gives 4, 6, 4, 6. A dot with *QUANTITY 2 and only its second value set
// delivers 0.
const DotCase kDotCases[] = {
    {"DotAtCurrentTimeWaitsForTheNextFrame", "*DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 7 }", "*QUANTITY 1 *CHANNEL 1 1",
     {{100, 10}, {110, 10}, {120, 10}},
     {{}, {"7"}, {}}},
    {"ThreeDotsInOneWindowInFileOrder",
     "*DOT { *FRAME 101 *QUANTITY 1 *VALUE 1 3 } *DOT { *FRAME 102.5 *QUANTITY 1 *VALUE 1 1 }"
     " *DOT { *FRAME 104 *QUANTITY 1 *VALUE 1 2 }",
     "*QUANTITY 1 *CHANNEL 1 1",
     {{105, 5}},
     {{"3", "1", "2"}}},
    {"OutOfOrderDotIsPassedOver",
     "*DOT { *FRAME 105 *QUANTITY 1 *VALUE 1 5 } *DOT { *FRAME 103 *QUANTITY 1 *VALUE 1 3 }",
     "*QUANTITY 1 *CHANNEL 1 1",
     {{110, 10}, {120, 10}},
     {{"5"}, {}}},
    {"SameFrameTwiceDeliversTheFirstOnly",
     "*DOT { *FRAME 105 *QUANTITY 1 *VALUE 1 1 } *DOT { *FRAME 105 *QUANTITY 1 *VALUE 1 2 }"
     " *DOT { *FRAME 105.0002 *QUANTITY 1 *VALUE 1 3 }",
     "*QUANTITY 1 *CHANNEL 1 1",
     {{110, 10}},
     {{"1", "3"}}},
    {"ChannelListedTwice", "*DOT { *FRAME 101 *QUANTITY 1 *VALUE 1 4 } *DOT { *FRAME 102 *QUANTITY 1 *VALUE 1 6 }",
     "*QUANTITY 2 *CHANNEL 1 1 *CHANNEL 2 1",
     {{105, 5}},
     {{"4", "6", "4", "6"}}},
    {"DotWithoutValuesIsSkipped",
     "*DOT { *FRAME 101 } *DOT { *FRAME 102 *QUANTITY 0 } *DOT { *FRAME 103 *QUANTITY 2 *VALUE 2 9 }",
     "*QUANTITY 1 *CHANNEL 1 1",
     {{105, 5}},
     {{"0"}}},
    {"OnlyTheFirstValueIsDelivered", "*DOT { *FRAME 101 *QUANTITY 3 *VALUE 1 8 *VALUE 2 9 *VALUE 3 10 }",
     "*QUANTITY 1 *CHANNEL 1 1",
     {{105, 5}},
     {{"8"}}},
    {"WindowStartIsInclusiveAndDotsAreNotDeliveredLate",
     "*DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 } *DOT { *FRAME 50 *QUANTITY 1 *VALUE 1 2 }",
     "*QUANTITY 1 *CHANNEL 1 1",
     {{110, 10}, {120, 10}},
     {{"1"}, {}}},
    {"NoChannelsNoValues", "*DOT { *FRAME 101 *QUANTITY 1 *VALUE 1 8 }", "", {{105, 5}}, {{}}},
};

// The runner shows the case by its name rather than its raw bytes.
void PrintTo(const DotCase& c, std::ostream* os) { *os << c.name; }

class DispatchDots : public Dispatch, public ::testing::WithParamInterface<DotCase> {};

TEST_P(DispatchDots, DeliversTheDueValuesBeforeRender) {
  const DotCase& c = GetParam();
  Load(std::string("*CHANNELS { *CHANNEL { ") + c.dots + " } *CHANNEL { } }" +
       " *PARTS { *PART { *NAME Fuzzy *START 0 *STOP 10000 *CHANNELS { " + c.references + " } } }");
  ASSERT_EQ(c.frames.size(), c.values.size());
  for (size_t i = 0; i < c.frames.size(); ++i) {
    const auto [time, delta] = c.frames[i];
    const Log log = Frame(time, delta);
    ASSERT_FALSE(log.empty());
    // rfind with position 0 tests for a prefix: the last call must be the render, with the mask,
    // since this is the only part.
    EXPECT_EQ(log.back().rfind("FUZZY render 4100", 0), 0u) << log.back();
    Log values;
    // k + 1 < size leaves out the final render line; the rest is cut down to the bare value text.
    for (size_t k = 0; k + 1 < log.size(); ++k) values.push_back(log[k].substr(std::string("FUZZY value ").size()));
    EXPECT_EQ(values, c.values[i]) << "frame " << i;
  }
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, DispatchDots, ::testing::ValuesIn(kDotCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, TwoScriptPartsOnOneDemoPartGetBothSequences) {
  Load("*CHANNELS { *CHANNEL { *DOT { *FRAME 101 *QUANTITY 1 *VALUE 1 1 } }"
       " *CHANNEL { *DOT { *FRAME 102 *QUANTITY 1 *VALUE 1 2 } } }"
       "*PARTS { *PART { *NAME clean *START 0 *STOP 200 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }"
       " *PART { *NAME fuzzy *START 0 *STOP 200 }"
       " *PART { *NAME CLEAN *START 0 *STOP 200 *CHANNELS { *QUANTITY 1 *CHANNEL 1 2 } } }");
  EXPECT_EQ(Frame(105, 5), (Log{"CLEAN value 1", "CLEAN render 4100 5 105", "FUZZY render 0 5 105", "CLEAN value 2",
                                "CLEAN render 0 5 105"}));
  // Both script parts drive the same object, so the value delivered last stays.
  EXPECT_EQ(table_.Find("Clean")->SyncValue, 2.0f);
}

TEST_F(Dispatch, DotsAreDeliveredWhereTheClockSaysNotTheArguments) {
  // The liveness test and the window use the clock; Render gets the arguments.
  Load("*CHANNELS { *CHANNEL { *DOT { *FRAME 101 *QUANTITY 1 *VALUE 1 1 } } }"
       "*PARTS { *PART { *NAME fuzzy *START 100 *STOP 200 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } } }");
  // The clock's window is 100 to 102, which holds the dot at 101. The argument time 7 lies outside
  // the part's 100 to 200, so using it for the liveness test would draw nothing. DispatchFrame is
  // called directly because Frame would make the two agree.
  clock_.time = 102;
  clock_.delta = 2;
  DispatchFrame(table_, *reader_, clock_, 0.5f, 7.0);
  EXPECT_EQ(log_, (Log{"FUZZY value 1", "FUZZY render 4100 0.5 7"}));
  EXPECT_EQ(debug_, Log{"7"});
}

TEST_F(Dispatch, MissingChannelEndsTheFrameWithAListError) {
  // The part announces one channel reference but never fills it in, and the look-up then fails at
  // index -1.
  Load("*CHANNELS { *CHANNEL { } } *PARTS { *PART { *NAME fuzzy *START 0 *STOP 200 *CHANNELS { *QUANTITY 1 } } }");
  try {
    Frame(10, 1);
    FAIL() << "no error";
  } catch (const platform::Error& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
  }
  // The same script is also rejected by the check that needs no frame.
  EXPECT_THROW(sync::ValidateChannelReferences(reader_->SyncModel), platform::Error);
}

// With the program's own clock on a counter, every dot of a long run is
// delivered exactly once, whole-number frames included.
TEST(DispatchRun, EveryDotOnceWithTheRealClock) {
  std::string script = "*CHANNELS { *CHANNEL {";
  int dots = 0;
  // Gives 6000 dots from 4000 to 6999.5, each with its own number as value. Steps of 0.5 are exact
  // in a double, and all lie well inside the part's 3000 to 8000, so none is lost at its ends.
  for (double frame = 4000; frame < 7000; frame += 0.5, ++dots) {
    std::ostringstream s;
    s << " *DOT { *FRAME " << frame << " *QUANTITY 1 *VALUE 1 " << dots << " }";
    script += s.str();
  }
  script += " } } *PARTS { *PART { *NAME fuzzy *START 3000 *STOP 8000 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } } }";
  std::istringstream in(script);
  const sync::TMp3SyncTokenizer reader(in);

  std::vector<std::string> log;
  TPartTable table;
  table.Add("Fuzzy", std::make_unique<RecordingPart>("F", log));

  ScriptedCounter counter;
  SilentAudio audio;
  TTiming clock(counter, audio);
  clock.SetUseCounter(true);
  counter.reading = 123456789;
  clock.Advance();  // prime
  clock.Reset();
  // Uneven frame lengths around 1/60 s.
  const int64_t steps[] = {16667, 16666, 16668, 20000, 13333, 16667, 33334};
  // Each window must begin exactly where the last one ended: a gap would lose a dot and an overlap
  // would deliver one twice. The loop runs on past the part's stop at 8000.
  for (int frame = 0; clock.Time() < 8100; ++frame) {
    DispatchFrame(table, reader, clock, clock.Delta(), clock.Time());
    counter.reading += steps[frame % 7];
    clock.Advance();
  }
  std::vector<int> seen(dots, 0);
  for (const std::string& line : log) {
    // Counts deliveries by dot number; at() throws if a value is not one of the dots.
    if (line.rfind("F value ", 0) == 0) ++seen.at(std::stoi(line.substr(8)));
  }
  EXPECT_EQ(seen, std::vector<int>(dots, 1));
}

TEST(PartTable, KeysAreUpperCasedAndLookUpIgnoresCase) {
  std::vector<std::string> log;
  TPartTable table;
  TDemoPart* fuzzy = table.Add("Fuzzy", std::make_unique<RecordingPart>("a", log));
  TDemoPart* fade1 = table.Add("FadeBG1", std::make_unique<RecordingPart>("b", log));
  TDemoPart* fade = table.Add("fade", std::make_unique<RecordingPart>("c", log));
  // A name that is already taken is still added, at its own index 3, but Find keeps returning the
  // first entry.
  TDemoPart* second = table.Add("FUZZY", std::make_unique<RecordingPart>("d", log));
  TDemoPart* odd = table.Add("niceBG1_\xE5x", std::make_unique<RecordingPart>("e", log));

  EXPECT_EQ(table.Count(), 5);
  EXPECT_EQ(table.NameAt(0), "FUZZY");
  EXPECT_EQ(table.NameAt(4), "NICEBG1_\xE5X");  // letters a to z only
  for (const char* name : {"fuzzy", "Fuzzy", "FUZZY", "fUzZy"}) EXPECT_EQ(table.Find(name), fuzzy) << name;
  EXPECT_EQ(table.Find("Fade"), fade);
  EXPECT_EQ(table.Find("fadebg1"), fade1);
  EXPECT_EQ(table.Find("NICEbg1_\xE5X"), odd);
  EXPECT_EQ(table.Find("Boll2"), nullptr);
  EXPECT_EQ(table.Find("Fuzz"), nullptr);
  EXPECT_EQ(table.Find(""), nullptr);
  EXPECT_EQ(table.At(3), second);
  // The first index past the end, the one before the start, and the lowest int.
  for (const int index : {5, -1, INT32_MIN}) {
    EXPECT_THAT([&] { table.At(index); },
                ::testing::ThrowsMessage<platform::Error>(
                    ::testing::StrEq("List index out of bounds (" + std::to_string(index) + ")")))
        << index;
  }
}

}  // namespace
}  // namespace moxa::runtime
