// The writer: what it writes reads back to the model it was given, a script
// saved without edits keeps its bytes, and an edit changes only its own text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sync/demo_sync.h"
#include "sync/sync_writer.h"

namespace moxa::sync {
namespace {

// Checks the writer by round trips: a script is read, a copy of its model is edited, the copy is
// written with the help of the reader's Original, and the result is compared as text or read back
// and compared with SameModel. ReadScript returns the whole reader because a write needs both its
// SyncModel and its Original, so the reader must stay alive until the write is done. Scripts and
// Edits supply inputs that the tests combine, while kHandMade has exact expected texts for single
// edits. The corpus test puts the same edits on hostile input.
std::unique_ptr<TMp3SyncTokenizer> ReadScript(const std::string& text) {
  std::istringstream in(text);
  return std::make_unique<TMp3SyncTokenizer>(in, "sync.vrb");
}

// A file that cannot be opened gives an empty string and no error. The size check in the first
// test is what turns that into a failure.
std::string ShowScript() {
  std::ifstream file(std::string(MOXA_DATA_DIR) + "/sync.vrb", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Fuzzy has no *CHANNELS block and the other two parts have one, so the edit that changes a part's
// channels takes both of its branches on this script.
const char* const kReadmeExample =
    "*CHANNELS {\n"
    "    *CHANNEL {\n"
    "        *DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 }\n"
    "        *DOT { *FRAME 150 *QUANTITY 1 *VALUE 1 1 }\n"
    "        *DOT { *FRAME 200 *QUANTITY 1 *VALUE 1 1 }\n"
    "        *DOT { *FRAME 250 *QUANTITY 1 *VALUE 1 1 }\n"
    "    }\n"
    "    *CHANNEL {\n"
    "        *DOT { *FRAME 300 *QUANTITY 1 *VALUE 1 0 }\n"
    "        *DOT { *FRAME 350 *QUANTITY 1 *VALUE 1 500 }\n"
    "        *DOT { *FRAME 400 *QUANTITY 1 *VALUE 1 1000 }\n"
    "    }\n"
    "}\n"
    "*PARTS {\n"
    "    *PART { *NAME Fuzzy *START -1 *STOP 500 }\n"
    "    *PART { *NAME DOTS *START 50 *STOP 300 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n"
    "    *PART { *NAME fade *START 300 *STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 2 } }\n"
    "}\n";

// Puts words and blocks the format does not know at the top level and inside the channels,
// channel, dot, parts and part blocks, so that keeping them is tested at each depth.
const char* const kUnknownBlocks =
    "*VERSION 3 *AUTHOR \"someone\"\n"
    "*NOTES { remember { the drop } at 12 s }\n"
    "*CHANNELS {\n"
    "  *COLOUR { 255 0 255 }\n"
    "  *CHANNEL { *LABEL kick\n"
    "    *DOT { *FRAME 50 *QUANTITY 1 *VALUE 1 1 *TAG { x } }\n"
    "    *GROUP { *DOT { *FRAME 75 *QUANTITY 1 *VALUE 1 2 } }\n"
    "    *DOT { *FRAME 100.25 *QUANTITY 2 *VALUE 1 3 *VALUE 2 4 }\n"
    "  }\n"
    "  *CHANNEL { }\n"
    "}\n"
    "*PARTS { *LAYER { top }\n"
    "  *PART { *NAME \"Fuzzy\" *START 0 *STOP 400 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } *MOOD calm }\n"
    "}\n"
    "*TRAILER { 1 2 3 }\n";

// Mixes bare line feeds with CR LF and sets keywords directly against numbers and braces. An
// unedited save has to return both kinds of line ending unchanged, so the writer cannot settle on
// one.
const char* const kOddSpacing =
    "*CHANNELS{*CHANNEL{*DOT{*FRAME 10*QUANTITY 1*VALUE 1 7}\t*DOT  {  *FRAME\n20 *QUANTITY\r\n1 *VALUE 1 8 }}}"
    "\r\n\r\n*PARTS\n{\n*PART{*NAME dots\n*START 0\n*STOP 30\n*CHANNELS{*QUANTITY 1 *CHANNEL 1 1}}}";

// Read with warnings: a keyword without its number, a stray word, a value
// outside its count.
const char* const kWithWarnings =
    "*CHANNELS {\n"
    "\t*CHANNEL {\n"
    "\t\t*DOT { *FRAME 10 *QUANTITY 1 *VALUE 1 5 *VALUE 2 9 }\n"
    "\t\t*DOT { *FRAME abc *QUANTITY 1 *VALUE 1 6 }\n"
    "\t}\n"
    "}\n"
    "*PRATS { }\n"
    "*PARTS {\n"
    "\t*PART { *NAME dots *START 0 *STOP }\n"
    "\t*PART { *NAME fade *START 0 *STOP 500 }\n"
    "}\n";

struct Script {
  const char* name;
  std::string text;
};

std::vector<Script> Scripts() {
  return {{"the show's own", ShowScript()},
          {"the README's example", kReadmeExample},
          {"unknown blocks", kUnknownBlocks},
          {"odd spacing", kOddSpacing},
          {"read with warnings", kWithWarnings},
          {"empty", ""}};
}

TEST(SyncWriter, AScriptSavedWithoutEditsKeepsItsBytes) {
  // Stops the test if the data file is missing or nearly empty, since an empty script would pass
  // the checks below without testing the show's script.
  ASSERT_GT(ShowScript().size(), 1000u) << "the build makes " << MOXA_DATA_DIR << "/sync.vrb";
  for (const Script& script : Scripts()) {
    SCOPED_TRACE(script.name);
    const auto reader = ReadScript(script.text);
    const TScriptText written = WriteSyncScript(reader->SyncModel, reader->Original.get(), "sync.vrb");
    EXPECT_EQ(written.Text, script.text);
    EXPECT_TRUE(written.Dropped.empty());
    // StandardScript gets the model without the original text, so this checks that the model alone
    // is enough to rebuild an equal one.
    EXPECT_TRUE(SameModel(ReadScript(StandardScript(reader->SyncModel))->SyncModel, reader->SyncModel));
  }
}

using Edit = std::function<void(TSyncDemo&)>;

TSyncDot Dot(double frame, std::vector<float> values) {
  TSyncDot dot;
  dot.Frame = frame;
  // The count is taken before the move below, because a moved-from vector no longer has a
  // dependable size.
  dot.SetQuantity(static_cast<int32_t>(values.size()));
  dot.Values = std::move(values);
  return dot;
}

// Edits the way the editor makes them, each on whatever the script holds.
const std::vector<std::pair<const char*, Edit>>& Edits() {
  // Built on the first call and then shared, so the edits must not keep state between runs. Each
  // one also runs on the empty script, which is why they check for missing channels, dots, values
  // and parts before touching them.
  static const std::vector<std::pair<const char*, Edit>> edits = {
      {"move the first dot",
       [](TSyncDemo& m) {
         for (auto& c : m.Channels)
           if (!c.Dots.empty()) c.Dots.front().Frame += 1;
       }},
      {"change every first value",
       [](TSyncDemo& m) {
         for (auto& c : m.Channels)
           for (auto& d : c.Dots)
             if (!d.Values.empty()) d.Values[0] += 1;
       }},
      {"add a dot at the end of each channel",
       [](TSyncDemo& m) {
         for (auto& c : m.Channels) {
           // A channel with dots gets a copy of its last one 3 later, such as 253 after 250. An
           // empty channel gets a new dot at 5 + 3 = 8.
           TSyncDot dot = c.Dots.empty() ? Dot(5, {1}) : c.Dots.back();
           dot.Frame += 3;
           c.Dots.push_back(dot);
         }
       }},
      {"add a dot before the first",
       [](TSyncDemo& m) {
         for (auto& c : m.Channels) c.Dots.insert(c.Dots.begin(), Dot(1, {42}));
       }},
      {"delete every other dot",
       [](TSyncDemo& m) {
         // The index moves on after each erase while the list closes up, which skips one dot each
         // time. From dots 0, 1, 2, 3 it erases 0, then 2, and leaves 1 and 3.
         for (auto& c : m.Channels)
           for (size_t i = 0; i < c.Dots.size(); ++i) c.Dots.erase(c.Dots.begin() + static_cast<std::ptrdiff_t>(i));
       }},
      {"delete every dot", [](TSyncDemo& m) {
         for (auto& c : m.Channels) c.Dots.clear();
       }},
      {"paste the first channel's dots into the last",
       [](TSyncDemo& m) {
         if (m.Channels.empty()) return;
         // A copy: with one channel, front and back are the same list.
         const std::vector<TSyncDot> first = m.Channels.front().Dots;
         for (TSyncDot dot : first) {
           dot.Frame += 1000;
           m.Channels.back().Dots.push_back(dot);
         }
       }},
      {"a new channel", [](TSyncDemo& m) { m.Channels.emplace_back().Dots.push_back(Dot(20, {3})); }},
      {"move part edges",
       [](TSyncDemo& m) {
         for (auto& p : m.Parts) {
           // The edges are not kept in order: the part in kWithWarnings that reads as 0 to 0
           // becomes 2 to -0.5, and the writer has to write that as it stands.
           p.StartTime += 2;
           p.StopTime -= 0.5;
         }
       }},
      {"a new part first and last",
       [](TSyncDemo& m) {
         TPart part;
         part.Name = "FADE";
         part.StartTime = 10;
         part.StopTime = 20;
         m.Parts.push_back(part);
         part.Name = "a name with spaces";
         m.Parts.insert(m.Parts.begin(), part);
       }},
      {"delete the first part",
       [](TSyncDemo& m) {
         if (!m.Parts.empty()) m.Parts.erase(m.Parts.begin());
       }},
      {"change a part's channels",
       [](TSyncDemo& m) {
         for (auto& p : m.Parts) {
           if (p.ChannelCount > 0) {
             p.SetChannelCount(0);
           } else if (!m.Channels.empty()) {
             // The count is set first so that slot 0 exists. The slot index starts at 0 but the
             // channel number stored in it starts at 1, so this refers to the first channel.
             p.SetChannelCount(1);
             p.ChannelNumbers[0] = 1;
           }
         }
       }},
  };
  return edits;
}

// Each pair of script and edit starts from a fresh read, so edits do not build on each other here
// and a failure points to one edit.
TEST(SyncWriter, EditedScriptsReadBackToTheEditedModel) {
  for (const Script& script : Scripts()) {
    for (const auto& [edit, change] : Edits()) {
      SCOPED_TRACE(std::string(script.name) + ": " + edit);
      const auto reader = ReadScript(script.text);
      TSyncDemo model = reader->SyncModel;
      change(model);
      const TScriptText written = WriteSyncScript(model, reader->Original.get(), "sync.vrb");
      EXPECT_TRUE(written.Exact);
      EXPECT_TRUE(SameModel(ReadScript(written.Text)->SyncModel, model)) << written.Text;
      // Dropped may hold notes on entries that were read with warnings. Falling back to the
      // standard layout is not accepted, though, and SameModel would not notice it because the
      // model still reads back equal.
      for (const std::string& line : written.Dropped) EXPECT_EQ(line.find("layout could not be kept"), std::string::npos);
    }
  }
}

// A hand-formatted script: each edit changes its own text and nothing else.
const char* const kHandMade =
    "*CHANNELS {\n"
    "  *CHANNEL {  # kick\n"
    "    *DOT { *FRAME 100.0 *QUANTITY 1 *VALUE 1 1 }\n"
    "    *DOT { *FRAME 150   *QUANTITY 1 *VALUE 1 2 }\n"
    "  }\n"
    "  *CHANNEL {\n"
    "  }\n"
    "}\n"
    "*PARTS {\n"
    "  *PART { *NAME Fuzzy *START -1 *STOP 500 }\n"
    "  *PART {\n"
    "    *NAME dots  *START 50  *STOP 300\n"
    "    *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 }\n"
    "  }\n"
    "}\n";

// Replaces the first match, so the searched text must be long enough to hit the intended place. A
// text that is not found is reported and returned unchanged; EXPECT is used because ASSERT cannot
// return from a function with a result.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(SyncWriter, AnEditChangesOnlyItsOwnText) {
  struct Case {
    const char* name;
    Edit edit;
    std::string expected;
  };
  const std::string text = kHandMade;
  // Whole texts are compared, so a change anywhere else in the script fails the case. The changed
  // value shows how narrow an edit must be: it is in the dot whose frame is written 100.0, and
  // that frame keeps its spelling although the shortest text would be 100. The new dot at 200
  // takes over the three spaces that follow 150.
  const Case cases[] = {
      {"a moved dot keeps its spacing", [](TSyncDemo& m) { m.Channels[0].Dots[1].Frame = 175.5; },
       Replaced(text, "*FRAME 150   *QUANTITY", "*FRAME 175.5   *QUANTITY")},
      {"a changed value", [](TSyncDemo& m) { m.Channels[0].Dots[0].Values[0] = -7; },
       Replaced(text, "*VALUE 1 1 }", "*VALUE 1 -7 }")},
      {"a new dot copies its neighbour",
       [](TSyncDemo& m) { m.Channels[0].Dots.push_back(Dot(200, {3})); },
       Replaced(text, "*VALUE 1 2 }\n", "*VALUE 1 2 }\n    *DOT { *FRAME 200   *QUANTITY 1 *VALUE 1 3 }\n")},
      {"a first dot in an empty channel", [](TSyncDemo& m) { m.Channels[1].Dots.push_back(Dot(7, {9})); },
       Replaced(text, "  *CHANNEL {\n  }", "  *CHANNEL {\n    *DOT { *FRAME 7 *QUANTITY 1 *VALUE 1 9 }\n  }")},
      {"a deleted dot takes its line",
       [](TSyncDemo& m) { m.Channels[0].Dots.erase(m.Channels[0].Dots.begin()); },
       Replaced(text, "    *DOT { *FRAME 100.0 *QUANTITY 1 *VALUE 1 1 }\n", "")},
      {"a part's edge",
       [](TSyncDemo& m) { m.Parts[1].StopTime = 350; }, Replaced(text, "*STOP 300", "*STOP 350")},
      {"a part's channels", [](TSyncDemo& m) { m.Parts[0].SetChannelCount(1), m.Parts[0].ChannelNumbers[0] = 2; },
       Replaced(text, "*STOP 500 }", "*STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 2 } }")},
      {"a part without channels", [](TSyncDemo& m) { m.Parts[1].SetChannelCount(0); },
       Replaced(text, "*STOP 300\n    *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 }\n", "*STOP 300\n")},
      {"a copied part after the last",
       [](TSyncDemo& m) {
         // The copy comes from the one-line part but lands after the part that spans several
         // lines. The expected text has one line, so a copied part keeps the look of its source
         // and not of its neighbour.
         TPart part = m.Parts[0];
         part.Name = "FADE";
         part.StartTime = 400;
         m.Parts.push_back(part);
       },
       Replaced(text, "*CHANNEL 1 1 }\n  }\n", "*CHANNEL 1 1 }\n  }\n  *PART { *NAME FADE *START 400 *STOP 500 }\n")},
      {"a new part takes the look of the one before it",
       [](TSyncDemo& m) {
         // Built from nothing, this part has no source to follow. It takes the line breaks and
         // double spaces of the part before it, but not that part's *CHANNELS block, since it has
         // no channels.
         TPart part;
         part.Name = "FADE";
         part.StartTime = 400;
         part.StopTime = 450;
         m.Parts.push_back(part);
       },
       Replaced(text, "*CHANNEL 1 1 }\n  }\n",
                "*CHANNEL 1 1 }\n  }\n  *PART {\n    *NAME FADE  *START 400  *STOP 450\n  }\n")},
      {"a deleted part", [](TSyncDemo& m) { m.Parts.erase(m.Parts.begin()); },
       Replaced(text, "  *PART { *NAME Fuzzy *START -1 *STOP 500 }\n", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reader = ReadScript(text);
    TSyncDemo model = reader->SyncModel;
    c.edit(model);
    const TScriptText written = WriteSyncScript(model, reader->Original.get(), "sync.vrb");
    EXPECT_EQ(written.Text, c.expected);
    EXPECT_TRUE(written.Dropped.empty());
  }
}

TEST(SyncWriter, EntriesReadFromElsewhereAreWrittenAsReadAndSaidSo) {
  const auto reader = ReadScript(kWithWarnings);
  TSyncDemo model = reader->SyncModel;
  // The edit touches the part named fade, yet the entries reported below are a dot and another
  // part. One edit anywhere is enough to have doubtful entries written out, whereas without edits
  // the same script keeps its bytes and reports nothing.
  model.Parts[1].StopTime = 600;
  const TScriptText written = WriteSyncScript(model, reader->Original.get(), "sync.vrb");
  EXPECT_TRUE(SameModel(ReadScript(written.Text)->SyncModel, model));
  // The dot's frame (the 9 of the ignored *VALUE 2 9) and the part's stop
  // took the last number read; both are
  // written as the model holds them. The value outside its count is read
  // past wherever it stands, so that dot keeps its text.
  EXPECT_EQ(written.Dropped,
            (std::vector<std::string>{
                "sync.vrb:4: *FRAME is followed by \"abc\", not a number; it takes the last number read (9); "
                "saved as: *DOT { *FRAME 9 *QUANTITY 1 *VALUE 1 6 }",
                "sync.vrb:9: *STOP is followed by \"}\", not a number; it takes the last number read (0); "
                "saved as: *PART { *NAME dots *START 0 *STOP 0 }"}));
  // Text the reader skips is still in the saved script, both inside a dot and at the top level.
  EXPECT_NE(written.Text.find("*VALUE 2 9"), std::string::npos);
  EXPECT_NE(written.Text.find("*PRATS { }"), std::string::npos);
}

// A script whose layout cannot take the edit: the file ends inside a channel
// and has no *PARTS block, so a parts block put at its end would be read as
// part of that channel and skipped.
TEST(SyncWriter, AScriptTooOddForItsLayoutIsWrittenInTheStandardLayout) {
  const auto reader = ReadScript("*CHANNELS { *CHANNEL { *DOT { *FRAME 1 *QUANTITY 1 *VALUE 1 1 } *NOTE { x }");
  TSyncDemo model = reader->SyncModel;
  TPart part;
  part.Name = "DOTS";
  part.StopTime = 100;
  model.Parts.push_back(part);
  const TScriptText written = WriteSyncScript(model, reader->Original.get(), "sync.vrb");
  // Exact says that the text reads back to the model, not that the layout survived, so it is true
  // here even though the *NOTE block is lost.
  EXPECT_TRUE(written.Exact);
  EXPECT_EQ(written.Text, StandardScript(model));
  EXPECT_EQ(written.Dropped, (std::vector<std::string>{"sync.vrb: its layout could not be kept; saved in the standard "
                                                       "layout, without the words and blocks the reader skips"}));
}

// Every script of the reader's fuzz corpus (hostile input): written without
// edits it keeps its bytes; edited, what is written reads back to the model
// or says why not.
TEST(SyncWriter, HostileScriptsAreWrittenSafely) {
  const std::filesystem::path corpus = std::filesystem::path(MOXA_SOURCE_DIR) / "fuzz" / "corpus" / "sync";
  size_t read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::unique_ptr<TMp3SyncTokenizer> reader;
    // The try covers reading alone. An exception from the writer further down is not caught and
    // fails the test.
    try {
      reader = ReadScript(bytes.str());
    } catch (const std::exception&) {
      continue;  // refused input
    }
    ++read;
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(WriteSyncScript(reader->SyncModel, reader->Original.get(), "sync.vrb").Text, bytes.str());
    TSyncDemo model = reader->SyncModel;
    // Unlike the test above, the edits pile up on one model in list order. By the time the paste
    // runs, every dot has been deleted and it has nothing to copy.
    for (const auto& [name, change] : Edits()) change(model);
    const TScriptText written = WriteSyncScript(model, reader->Original.get(), "sync.vrb");
    // Hostile input may hold what cannot be written back exactly. That is accepted as long as
    // Dropped gives a reason, and the read-back is then skipped.
    if (!written.Exact) {
      EXPECT_FALSE(written.Dropped.empty());
      continue;
    }
    EXPECT_TRUE(SameModel(ReadScript(written.Text)->SyncModel, model));
  }
  // Without this, a corpus that is empty or mostly refused would pass with little or nothing
  // checked.
  EXPECT_GT(read, 100u);
}

TEST(SyncWriter, NumbersAreWrittenAsTheShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;  // null: none
  };
  // A third needs 16 digits to read back to the same double, while 300.5 stops at one decimal. No
  // text is expected for NaN, nor for 1e30 and 1e300, although those two are finite.
  const Case cases[] = {{150, "150"},          {300.5, "300.5"},   {-1, "-1"},    {0.01, "0.01"},
                        {123.45, "123.45"},    {1.0 / 3, "0.3333333333333333"}, {1e300, nullptr},
                        {std::nan(""), nullptr}, {1e30, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto text = NumberText(c.value);
    // Compares whether there is a text at all before looking at it. A mismatch ends the whole
    // test, not just this case.
    ASSERT_EQ(text.has_value(), c.text != nullptr);
    if (text) {
      EXPECT_EQ(*text, c.text);
    }
  }
}

}  // namespace
}  // namespace moxa::sync
