/*
 * Feeds short scripts to the tokenizer and checks the model it builds, the messages it throws and
 * the queries that run on the result. Most tests go through Read, which parses in the reader's
 * constructor and returns the model, and through ErrorOf, which turns a thrown platform::Error
 * into text to compare. Two parameterized suites cover line layouts and recovery from broken
 * nesting; the others cover number handling, size limits, error positions and part references. One
 * test builds its model directly, to compare two ways of searching for dots.
 */
#include "sync/demo_sync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/error.h"

namespace moxa::sync {
namespace {

// Parsing happens in the reader's constructor, so errors in the script are thrown from there. The
// model is returned by value and outlives the reader, which lets tests keep pointers into their
// own copy.
TSyncDemo Read(const std::string& script) {
  std::istringstream in(script);
  TMp3SyncTokenizer reader(in);
  return reader.SyncModel;
}

// The fixed text makes a missing error show up as an ordinary mismatch. An exception of another
// type is not caught here and fails the test by itself.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Error& e) {
    return e.what();
  }
  return "(no error)";
}

// Each entry ends between two tokens, so any white space can join them. ReadsANamedFile relies on
// there being nine entries.
const char* const kWorkedExample[] = {
    "*CHANNELS {",
    "*CHANNEL {",
    "*DOT { *FRAME 150 *QUANTITY 1 *VALUE 1 255 }",
    "*DOT { *FRAME 300.5 *QUANTITY 2 *VALUE 1 10 *VALUE 2 20 }",
    "} }",
    "*PARTS {",
    "*PART { *NAME Fuzzy *START 0 *STOP 1000 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }",
    "*PART { *NAME boll *START 800 *STOP 2400 }",
    "}",
};

std::string Joined(const char* separator) {
  std::string out;
  for (const char* line : kWorkedExample) out += std::string(line) + separator;
  return out;
}

// The parameter is the separator put after each entry of the example.
class WorkedExample : public ::testing::TestWithParam<const char*> {};

TEST_P(WorkedExample, BuildsTheModelAndAnswersQueries) {
  const TSyncDemo m = Read(Joined(GetParam()));

  ASSERT_EQ(m.Channels.size(), 1u);
  const auto& dots = m.Channels[0].Dots;
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].Frame, 150.0);
  EXPECT_EQ(dots[0].Quantity, 1);
  // Script positions count from 1 and Values from 0, so "*VALUE 1 255" fills Values[0].
  EXPECT_EQ(dots[0].Values, (std::vector<float>{255.0f}));
  EXPECT_EQ(dots[1].Frame, 300.5);
  EXPECT_EQ(dots[1].Values, (std::vector<float>{10.0f, 20.0f}));

  ASSERT_EQ(m.Parts.size(), 2u);
  EXPECT_EQ(m.Parts[0].Name, "Fuzzy");
  EXPECT_EQ(m.Parts[0].StartTime, 0.0);
  EXPECT_EQ(m.Parts[0].StopTime, 1000.0);
  EXPECT_EQ(m.Parts[0].ChannelCount, 1);
  EXPECT_EQ(m.Parts[0].ChannelNumbers, (std::vector<int32_t>{1}));
  EXPECT_EQ(m.Parts[1].Name, "boll");
  EXPECT_EQ(m.Parts[1].StartTime, 800.0);
  EXPECT_EQ(m.Parts[1].StopTime, 2400.0);
  EXPECT_EQ(m.Parts[1].ChannelCount, 0);
  EXPECT_TRUE(m.Parts[1].ChannelNumbers.empty());

  // Both ends are exclusive: the part from 0 to 1000 is live at 0.01 and 999.99 but not at 0 or
  // 1000.
  for (const auto& [time, live] : std::vector<std::pair<double, bool>>{
           {0.0, false}, {0.01, true}, {999.99, true}, {1000.0, false}, {-1.0, false}}) {
    EXPECT_EQ(PartIsLive(m, 0, time), live) << time;
  }
  // The second part runs from 800 to 2400, so it is live at the moment the first one stops.
  EXPECT_TRUE(PartIsLive(m, 1, 1000.0));

  struct Window {
    double from, till;
    const TSyncDot* expected;
  };
  const TSyncDot* const none = nullptr;
  // The window includes its start and excludes its end: frame 150 is due in 150 to 160 but not in
  // 140 to 150. The last window holds both dots and must give the first.
  for (const Window& w : {Window{140, 160, &dots[0]}, Window{150, 160, &dots[0]}, Window{150.0001, 160, none},
                          Window{140, 150, none}, Window{151, 400, &dots[1]}, Window{0, 1e9, &dots[0]}}) {
    // Reset for each window, so that a miss shows as a pointer still null.
    const TSyncDot* found = none;
    EXPECT_EQ(FindDueDot(m, 0, found, w.from, w.till), w.expected != none) << w.from << ".." << w.till;
    EXPECT_EQ(found, w.expected) << w.from << ".." << w.till;
  }
  EXPECT_NO_THROW(ValidateChannelReferences(m));
}

// The layout into lines does not matter, with any line break.
INSTANTIATE_TEST_SUITE_P(Layouts, WorkedExample, ::testing::Values("\r\n", "\n", "\r", " "));

TEST(SyncQueries, IndexOutsideTheListsIsAListError) {
  const TSyncDemo m = Read(Joined("\n"));
  const TSyncDot* dot = nullptr;
  // The model has two parts and one channel, so 2 is the first bad part index and 1 the first bad
  // channel index. Queries count from 0, unlike the script.
  EXPECT_EQ(ErrorOf([&] { PartIsLive(m, 2, 900); }), "List index out of bounds (2)");
  EXPECT_EQ(ErrorOf([&] { PartIsLive(m, -1, 900); }), "List index out of bounds (-1)");
  EXPECT_EQ(ErrorOf([&] { FindDueDot(m, 1, dot, 0, 1e9); }), "List index out of bounds (1)");
  EXPECT_EQ(ErrorOf([&] { FindDueDot(m, -1, dot, 0, 1e9); }), "List index out of bounds (-1)");
}

TEST(SyncQueries, FirstMatchInFileOrderAndEmptyIntervals) {
  const TSyncDemo m = Read(
      "*CHANNELS { *CHANNEL { *DOT { *FRAME 105 } *DOT { *FRAME 103 } *DOT { *FRAME 103 *QUANTITY 1 } } }"
      "*PARTS { *PART { *START 50 *STOP 50 } *PART { *START 60 *STOP 40 } }");
  const auto& dots = m.Channels[0].Dots;
  const TSyncDot* found = nullptr;
  // All three frames, 105, 103 and 103, lie in this window, so file order alone decides.
  ASSERT_TRUE(FindDueDot(m, 0, found, 100, 110));
  EXPECT_EQ(found, &dots[0]);  // not the earliest
  // The end at 104 rules out frame 105 and leaves the two dots at 103.
  ASSERT_TRUE(FindDueDot(m, 0, found, 100, 104));
  EXPECT_EQ(found, &dots[1]);  // the first of two equal frames
  EXPECT_FALSE(FindDueDot(m, 0, found, 110, 100));
  EXPECT_EQ(found, &dots[1]);  // left unchanged

  // A part from 50 to 50 or from 60 to 40 has no moment strictly between start and stop; 45, for
  // instance, is before 60 and so not yet started.
  for (double t : {39.0, 40.0, 45.0, 50.0, 60.0}) {
    EXPECT_FALSE(PartIsLive(m, 0, t)) << t;
    EXPECT_FALSE(PartIsLive(m, 1, t)) << t;
  }
}

// Brace and keyword recovery: each script and the model it must give.
struct Recovery {
  const char* name;
  const char* script;
  // One entry per channel: {} means no channel at all, {0} a channel without dots.
  std::vector<size_t> dotsPerChannel;
  std::vector<std::string> partNames;
};

std::vector<size_t> DotsPerChannel(const TSyncDemo& m) {
  std::vector<size_t> out;
  for (const auto& c : m.Channels) out.push_back(c.Dots.size());
  return out;
}

std::vector<std::string> PartNames(const TSyncDemo& m) {
  std::vector<std::string> out;
  for (const auto& p : m.Parts) out.push_back(p.Name);
  return out;
}

// In DotDirectlyInChannels the first dot has no channel to go to and is dropped, so the {1} counts
// the dot inside *CHANNEL. UnknownBlocksAreSkipped shows that inside *PARTS only the unknown word
// is passed over: the *PART nested in *EXTRA still counts, while one inside *COMMENT, outside any
// parts block, does not.
const Recovery kRecoveries[] = {
    {"MissingBraceAfterChannels", "*CHANNELS { *CHANNEL { *DOT { } } *PARTS { *PART { *NAME a } }", {1}, {"a"}},
    {"ChannelsWithoutAnyBrace", "*CHANNELS *PARTS { *PART { *NAME a } }", {}, {"a"}},
    {"PartsInsideExtraBraces", "*CHANNELS { *CHANNEL { } { { *PARTS { *PART { *NAME a } *PART { *NAME b } }",
     {0}, {"a", "b"}},
    {"DotDirectlyInChannels", "*CHANNELS { *DOT { *FRAME 5 } *CHANNEL { *DOT { } } } *PARTS { }", {1}, {}},
    {"DotBeforeAnyChannel", "*CHANNELS { *DOT { } } *PARTS { *PART { *NAME a } }", {}, {"a"}},
    {"UnknownBlocksAreSkipped",
     "*COMMENT { *PART { *NAME hidden } } *PARTS { *EXTRA { *PART { *NAME nested } } *PART { *NAME a } \"x\" 5 }",
     {}, {"nested", "a"}},
    // The "}" at depth 0 ends the parts block and takes the next *PART with it.
    {"UnbalancedCloseLosesNextToken", "*PARTS } *PART { *NAME lost } *PARTS { *PART { *NAME a } }", {}, {"a"}},
    {"MissingCloseSwallowsTheRest", "*PARTS { *PART { *NAME a } *CHANNELS { *CHANNEL { } }", {}, {"a"}},
    // Part a's block never closes, so part b's *NAME lands in it.
    {"MissingCloseInsidePart", "*PARTS { *PART { *NAME a *PART { *NAME b } } }", {}, {"b"}},
    {"KeywordsAreCaseSensitive", "*parts { *PART { *NAME a } } *Parts { }", {}, {}},
    {"KeywordsBeforeTheirBrace", "*PARTS *PART *NAME a *START 1 { } }", {}, {"a"}},
    {"ChannelsEndAtTheEndOfInput", "*CHANNELS { *CHANNEL { *DOT { *FRAME 1", {1}, {}},
};

// The runner shows the case by its name rather than its raw bytes.
void PrintTo(const Recovery& c, std::ostream* os) { *os << c.name; }

class SyncRecovery : public ::testing::TestWithParam<Recovery> {};

TEST_P(SyncRecovery, GivesTheExpectedModel) {
  const Recovery& r = GetParam();
  const TSyncDemo m = Read(r.script);
  EXPECT_EQ(DotsPerChannel(m), r.dotsPerChannel);
  EXPECT_EQ(PartNames(m), r.partNames);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, SyncRecovery, ::testing::ValuesIn(kRecoveries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SyncReader, KeywordWithoutNumberTakesTheLastNumberRead) {
  // The first dot leaves 7 as the last number read. In the second dot "x" is not a number, so
  // *FRAME falls back to that 7.
  const TSyncDemo m = Read(
      "*CHANNELS { *CHANNEL { *DOT { *FRAME 42.5 *QUANTITY 3 *VALUE 1 7 }"
      " *DOT { *FRAME x *QUANTITY } *VALUE 1 2 } }"
      "*PARTS { *PART { *START 12 *STOP { } *NAME 5 } }");
  ASSERT_EQ(m.Channels.size(), 1u);
  const auto& dots = m.Channels[0].Dots;
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[1].Frame, 7.0);  // the last number anywhere, the *VALUE's value
  // *QUANTITY took 7 from the "}" which then closed the dot; *VALUE 1 2 is outside it.
  EXPECT_EQ(dots[1].Quantity, 7);
  // Seven zeros: the quantity made room, but no *VALUE inside the dot filled it.
  EXPECT_EQ(dots[1].Values, std::vector<float>(7, 0.0f));
  ASSERT_EQ(m.Parts.size(), 1u);
  // *STOP consumed the "{" and counted it, so "}" closes it and the part goes on.
  EXPECT_EQ(m.Parts[0].StopTime, 12.0);
  // The 5 is a number, not a word or a quoted text, so the name stays empty.
  EXPECT_EQ(m.Parts[0].Name, "");
}

TEST(SyncReader, ValuesAndReferences) {
  std::vector<std::string> debug;
  // Collects the debug lines in a local vector, so the sink must not stay installed after this
  // test.
  const auto old = platform::SetDebugSink([&](std::string_view s) { debug.emplace_back(s); });
  // In the first dot 2.5, 3.5 and -2.5 round to the even neighbours 2, 4 and -2. *QUANTITY 2 then
  // cuts the list to {2, 4} and *QUANTITY 3 adds a 0.
  const TSyncDemo m = Read(
      "*CHANNELS { *CHANNEL { *DOT { *VALUE 1 9 *QUANTITY 4 *VALUE 1 2.5 *VALUE 2 3.5 *VALUE 3 -2.5 *VALUE 5 1"
      " *VALUE 0 1 *QUANTITY 2 *QUANTITY 3 }"
      " *DOT { *QUANTITY -3 *VALUE 1 1 } } }"
      "*PARTS { *PART { *NAME 'Two words' *CHANNELS { *QUANTITY 3 *CHANNEL 2 7 *CHANNEL 4 1 *CHANNEL 1 1 }"
      " *CHANNELS { *QUANTITY 2 } }"
      " *PART { *NAME \"BLOM_FG\" *CHANNELS { *QUANTITY -1 *CHANNEL 1 1 } } }");
  // Restored ahead of the first ASSERT, since a failing one returns from the test at once.
  platform::SetDebugSink(old);

  const auto& dots = m.Channels.at(0).Dots;
  ASSERT_EQ(dots.size(), 2u);
  // Rounded as ReadInteger rounds; shrinking and growing keep entries, new ones are 0.
  EXPECT_EQ(dots[0].Values, (std::vector<float>{2.0f, 4.0f, 0.0f}));
  // A negative quantity is stored as 0, which leaves no position for *VALUE 1.
  EXPECT_EQ(dots[1].Quantity, 0);
  EXPECT_TRUE(dots[1].Values.empty());

  ASSERT_EQ(m.Parts.size(), 2u);
  EXPECT_EQ(m.Parts[0].Name, "Two words");
  // Position 2 takes 7 and position 1 takes 1, whatever their order in the script; the later
  // *QUANTITY 2 drops the third, unset entry.
  EXPECT_EQ(m.Parts[0].ChannelNumbers, (std::vector<int32_t>{1, 7}));
  EXPECT_EQ(m.Parts[1].Name, "BLOM_FG");
  EXPECT_EQ(m.Parts[1].ChannelCount, 0);

  // Each ignored position leaves a line: *VALUE 1 (before *QUANTITY), 5, 0, 1 (negative
  // quantity), *CHANNEL 4, and *CHANNEL 1 (negative count).
  ASSERT_EQ(debug.size(), 6u);
  // No quantity has been read yet, so the valid range is empty and is printed as 1 to 0.
  EXPECT_EQ(debug[0], "Sync script: *VALUE position 1 outside 1 to 0, ignored");
  EXPECT_EQ(debug[4], "Sync script: *CHANNEL position 4 outside 1 to 3, ignored");
}

TEST(SyncReader, ErrorsCarryTheirMessages) {
  EXPECT_EQ(ErrorOf([] { TMp3SyncTokenizer r("/nonexistent/dir/sync.vrb"); }),
            "Cannot open file /nonexistent/dir/sync.vrb");
  // A folder of that name opens on Linux but fails on the first read; it is no script file either.
  const std::string folder = testing::TempDir();
  EXPECT_EQ(ErrorOf([&] { TMp3SyncTokenizer r(folder); }), "Cannot open file " + folder);
  // 2147483648 is one above the largest 32-bit integer, and the -2147483649 below is one under the
  // smallest.
  EXPECT_EQ(ErrorOf([] { Read("*CHANNELS { *CHANNEL { *DOT { *QUANTITY 2147483648 } } }"); }), "Range check error");
  EXPECT_EQ(ErrorOf([] { Read("*CHANNELS { *CHANNEL { *DOT { *QUANTITY 1 *VALUE 1 -2147483649 } } }"); }),
            "Range check error");
  EXPECT_EQ(ErrorOf([] { Read("*PARTS { *PART { *NAME " + std::string(1002, 'n') + " } }"); }),
            "Range check error");
}

TEST(SyncReader, CountsCannotDemandUnboundedMemory) {
  // This count still fits a 32-bit integer, so the error has to come from the limit and not from
  // the range check. Looking for the word "limit" tells the two apart.
  EXPECT_NE(ErrorOf([] { Read("*CHANNELS { *CHANNEL { *DOT { *QUANTITY 2147483647 } } }"); }).find("limit"),
            std::string::npos);
  // The limit is on the whole model, not per count: a short script may hold
  // kMinEntries values and channel references in all.
  std::string many = "*CHANNELS { *CHANNEL {";
  // Five times 300000 is 1500000, above the limit of 1048576, although each count alone is well
  // below it.
  for (int i = 0; i < 5; ++i) many += " *DOT { *QUANTITY 300000 }";
  EXPECT_NE(ErrorOf([&] { Read(many + " } }"); }).find("limit"), std::string::npos);
  // Shrinking gives the room back.
  std::string reuse = "*CHANNELS { *CHANNEL {";
  // Each dot ends up holding one value, so the tenth asks for 900000 on top of 9. If the reduced
  // room stayed counted, the second dot would already fail.
  for (int i = 0; i < 10; ++i) reuse += " *DOT { *QUANTITY 900000 *QUANTITY 1 }";
  EXPECT_EQ(Read(reuse + " } }").Channels[0].Dots.size(), 10u);
  // A longer script may hold one entry per byte.
  const std::string padded = "*CHANNELS { *CHANNEL { *DOT { *QUANTITY 1500000 } } }" + std::string(1600000, ' ');
  // The 1600000 spaces raise the script's own limit above the 1500000 values it asks for.
  EXPECT_EQ(Read(padded).Channels.at(0).Dots.at(0).Quantity, 1500000);
}

TEST(SyncReader, ErrorsFromANamedSourceSayWhere) {
  // Passing a source name is what puts "sync.vrb:" and the line number in front of the message.
  const auto named = [](const std::string& text) {
    return ErrorOf([&] {
      std::istringstream in(text);
      TMp3SyncTokenizer reader(in, "sync.vrb");
    });
  };
  const std::pair<std::string, std::string> cases[] = {
      {"*CHANNELS {\r\n*CHANNEL {\r\n*DOT { *QUANTITY 2147483648 } } }", "sync.vrb:3: Range check error"},
      {"*PARTS {\n\n\n*PART { *NAME " + std::string(1002, 'n') + " } }", "sync.vrb:4: Range check error"},
      {"*CHANNELS {\n*CHANNEL { *DOT { *QUANTITY 2000000000 } } }",
       "sync.vrb:2: *QUANTITY 2000000000 refused: the values and channel references would pass 1048576, the "
       "limit for a script of 56 bytes"},
      // "*PARTS {" in UTF-16 (little-endian, with its byte-order mark) and in big-endian without one.
      {std::string("\xff\xfe*\0P\0A\0R\0T\0S\0 \0{\0", 18),
       "sync.vrb:1: not a byte-oriented text file: it looks like UTF-16 text; save it as 8-bit text (ASCII or "
       "Latin-1)"},
      {std::string("\0*\0P\0A\0R\0T\0S\0 \0{", 16),
       "sync.vrb:1: not a byte-oriented text file: it looks like UTF-16 text; save it as 8-bit text (ASCII or "
       "Latin-1)"},
      {std::string("*PARTS {\n\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x02\x80", 29),
       "sync.vrb:4: not a text file: it holds a zero byte, as binary data does"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(named(text), message);
}

// The resumed search (as the dispatch walks a frame's window) finds exactly
// the dots that restarting from the first dot finds, for channels in frame
// order (binary search) and out of it (walk).
TEST(SyncQueries, ResumedSearchFindsWhatARestartFinds) {
  // In turn: frame order with a repeated frame, mixed order, no dots, and frames closer together
  // than the 0.0001 by which the search moves on.
  const std::vector<std::vector<double>> channels = {
      {100, 101, 101, 102.5, 103, 110, 120},
      {105, 103, 104, 106, 100, 108, 107, 107},
      {},
      {101.00005, 101, 101.00005, 101.0002},
  };
  TSyncDemo model;
  for (const auto& frames : channels) {
    model.Channels.emplace_back();
    for (double frame : frames) {
      TSyncDot dot;
      dot.Frame = frame;
      model.Channels.back().AddDot(dot);
    }
  }
  // These two checks make sure that both search paths are exercised; otherwise the comparison
  // below could pass with one of them untested.
  EXPECT_TRUE(model.Channels[0].InFrameOrder);
  EXPECT_FALSE(model.Channels[1].InFrameOrder);
  const std::pair<double, double> windows[] = {{99, 130}, {101, 103}, {100.5, 107.5}, {101, 101.0001}, {0, 100}};
  for (int32_t channel = 0; channel < static_cast<int32_t>(channels.size()); ++channel) {
    for (const auto& [start, till] : windows) {
      std::vector<const TSyncDot*> restarted, resumed;
      // The described search: the first dot in file order inside [from, till).
      const auto firstDue = [&](double from) -> const TSyncDot* {
        for (const TSyncDot& d : model.Channels[static_cast<size_t>(channel)].Dots)
          if (from <= d.Frame && d.Frame < till) return &d;
        return nullptr;
      };
      // Starts over from the first dot with a start just past the last hit. For the second channel
      // and the window 99 to 130 this gives 105, 106 and 108: the lower frames that follow 105 in
      // the file are then before the start. A repeated frame is found once.
      for (const TSyncDot* d = firstDue(start); d != nullptr; d = firstDue(d->Frame + 0.0001)) restarted.push_back(d);
      const TSyncDot* dot = nullptr;
      EXPECT_EQ(FindDueDot(model, channel, dot, start, till), !restarted.empty());
      if (!restarted.empty()) {
        EXPECT_EQ(dot, restarted.front());
      }
      // The position carries the search state from call to call, so it starts at 0 for each window
      // and must not be shared between channels.
      std::size_t position = 0;
      for (double from = start; FindDueDot(model, channel, dot, from, till, position); from = dot->Frame + 0.0001)
        resumed.push_back(dot);
      // Compares pointers rather than frames, so picking the wrong one of two equal frames also
      // fails.
      EXPECT_EQ(resumed, restarted) << "channel " << channel << " window " << start << " to " << till;
    }
  }
}

TEST(SyncReader, ReadsANamedFile) {
  const std::string path = testing::TempDir() + "moxa_sync_reader_test.vrb";
  {
    // The inner scope closes the file, so its text is on disk before the reader opens it.
    std::ofstream out(path, std::ios::binary);
    out << Joined("\r\n");
  }
  TMp3SyncTokenizer reader(path);
  // The constructor has read the whole script, so the file can go before the checks, and a failing
  // check leaves nothing behind.
  std::remove(path.c_str());
  EXPECT_EQ(reader.SyncModel.Parts.size(), 2u);
  EXPECT_EQ(reader.SyncModel.Channels.at(0).Dots.size(), 2u);
  // The count stays on the ninth and last line, although a line break follows it.
  EXPECT_EQ(reader.LineNumber, 9);
}

TEST(SyncValidation, ChannelReferencesMustExist) {
  const std::string channels = "*CHANNELS { *CHANNEL { } *CHANNEL { } }";
  EXPECT_NO_THROW(ValidateChannelReferences(
      Read(channels + "*PARTS { *PART { *CHANNELS { *QUANTITY 2 *CHANNEL 1 2 *CHANNEL 2 1 } } }")));

  // Script references count from 1, so with two channels 1 and 2 are valid and 3 is not. A
  // *QUANTITY without a matching *CHANNEL leaves the reference at 0, which is refused too. The
  // part number in the message also counts from 1.
  const std::pair<std::string, std::string> cases[] = {
      {"*PART { *NAME ok } *PART { *NAME Fuzzy *CHANNELS { *QUANTITY 2 *CHANNEL 1 1 *CHANNEL 2 3 } }",
       "Sync script part \"Fuzzy\" (part 2) refers to channel 3, but the script has 2 channels"},
      {"*PART { *NAME unset *CHANNELS { *QUANTITY 1 } }",
       "Sync script part \"unset\" (part 1) refers to channel 0, but the script has 2 channels"},
      {"*PART { *NAME neg *CHANNELS { *QUANTITY 1 *CHANNEL 1 -1 } }",
       "Sync script part \"neg\" (part 1) refers to channel -1, but the script has 2 channels"},
  };
  for (const auto& [parts, message] : cases) {
    const TSyncDemo m = Read(channels + "*PARTS { " + parts + " }");
    EXPECT_EQ(ErrorOf([&] { ValidateChannelReferences(m); }), message);
  }
}

}  // namespace
}  // namespace moxa::sync
