// The reader reads past mistakes as the format says, and writes each one down
// with its line; a file that ends inside an open block says which block.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sync/demo_sync.h"

namespace moxa::sync {
namespace {

// Reads short scripts from memory and compares the reader's warnings, unfinished-block text and
// part names with literal expectations. ReadNamed runs the reader and copies what it left into
// plain strings, which outlive the reader and compare with EXPECT_EQ. The two case tables are each
// walked by one loop under SCOPED_TRACE, so a failure names its case and the rest still run. The
// last test reads the sync.vrb in MOXA_DATA_DIR instead, so it also depends on that file's
// content.
struct Reading {
  std::vector<std::string> warnings;
  std::string unfinished;
  std::vector<std::string> parts;
};

// The name passed to the reader is the prefix of each expected warning ("sync.vrb:2: ..."), so it
// and the tables must change together. The constructor does the whole read; the results are taken
// straight after it.
Reading ReadNamed(const std::string& script) {
  std::istringstream in(script);
  TMp3SyncTokenizer reader(in, "sync.vrb");
  Reading reading;
  for (const TSyncWarning& warning : reader.Warnings) reading.warnings.push_back(warning.Message);
  reading.unfinished = reader.Unfinished;
  for (const TPart& part : reader.SyncModel.Parts) reading.parts.push_back(part.Name);
  return reading;
}

struct UnfinishedCase {
  const char* name;
  const char* script;
  const char* unfinished;
};

const UnfinishedCase kUnfinished[] = {
    {"cut before the last parts",
     "*CHANNELS {\n*CHANNEL {\n*DOT { *FRAME 1 *QUANTITY 1 *VALUE 1 1 }\n}\n}\n*PARTS {\n"
     "*PART { *NAME a *START 0 *STOP 5 }\n*PART { *NAME b *ST",
     "ends inside the *PARTS block opened on line 6"},
    {"final brace missing", "*PARTS {\n*PART { *NAME a *START 0 *STOP 5 }\n",
     "ends inside the *PARTS block opened on line 1"},
    {"cut inside the channels", "*CHANNELS {\n*CHANNEL {\n*DOT { *FRAME", "ends inside the *CHANNELS block opened on line 1"},
    {"an unknown block left open", "*PARTS { }\n*EXTRA\n{ *PART {", "ends inside the *EXTRA block opened on line 3"},
    {"every block closed", "*PARTS {\n*PART { *NAME a }\n}\n", ""},
    // The parts block ends the channels block: a brace it leaves out is no open block.
    {"channels closed by *PARTS", "*CHANNELS { *CHANNEL { } *PARTS { *PART { *NAME a } }", ""},
};

TEST(SyncUnfinished, SaysWhichBlockTheFileEndsIn) {
  for (const UnfinishedCase& c : kUnfinished) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadNamed(c.script).unfinished, c.unfinished);
  }
}

TEST(SyncUnfinished, TheModelIsStillReadAsDescribed) {
  const Reading reading = ReadNamed("*PARTS {\n*PART { *NAME a }\n*PART { *NAME b");
  EXPECT_EQ(reading.parts, (std::vector<std::string>{"a", "b"}));
}

struct WarningCase {
  const char* name;
  const char* script;
  std::vector<std::string> warnings;
};

// The number in brackets is whatever was read last, from any keyword: *START 10 followed by a bare
// *STOP makes the stop 10, and 0 stands in before a number has been read. A line break counts as a
// missing number, so the 500 on the next line is not taken as the stop. Lists are compared whole,
// so an extra warning fails too.
const WarningCase kWarnings[] = {
    {"a start that is no number", "*PARTS {\n*PART { *NAME a *START abc *STOP 5 }\n}",
     {"sync.vrb:2: part \"a\": *START is followed by \"abc\", not a number; it takes the last number read (0)"}},
    {"a stop without its number", "*PARTS {\n*PART { *NAME b *START 10\n*STOP }\n}",
     {"sync.vrb:3: part \"b\": *STOP is followed by \"}\", not a number; it takes the last number read (10)"}},
    {"a number on the next line", "*PARTS { *PART { *NAME c *START 1 *STOP\n500 } }",
     {"sync.vrb:1: part \"c\": *STOP is followed by a line break, not a number; it takes the last number read (1)"}},
    {"one warning per part, the first problem", "*PARTS {\n*PART { *NAME d *START x\n*STOP y }\n}",
     {"sync.vrb:2: part \"d\": *START is followed by \"x\", not a number; it takes the last number read (0)"}},
    {"a name that is no name", "*PARTS { *PART { *NAME 5 } }",
     {"sync.vrb:1: part 1 (no name): *NAME is followed by the number 5, not a name; the part has no name"}},
    {"a misspelt keyword in a part", "*PARTS {\n*PART { *NAME e *STRAT 5 }\n}",
     {"sync.vrb:2: part \"e\": \"*STRAT\" is no keyword of the *PART block (known: *NAME, *START, *STOP, "
      "*CHANNELS); skipped"}},
    {"garbage at the top level", "garbage here\n*PARTS { }",
     {"sync.vrb:1: \"garbage\" is no keyword of the top level (known: *CHANNELS, *PARTS); skipped"}},
    {"a stray closing brace", "*PARTS { *PART { *NAME a } }\n}\n*PARTS { *PART { *NAME lost } }",
     {"sync.vrb:2: \"}\" closes no block; the rest of the file is not read"}},
    {"a position outside the count", "*CHANNELS { *CHANNEL {\n*DOT { *QUANTITY 1 *VALUE 2 7 } } }",
     {"sync.vrb:2: *VALUE position 2 is outside 1 to 1 (the dot's *QUANTITY); ignored"}},
    {"a dot whose frame is no number", "*CHANNELS { *CHANNEL {\n*DOT { *FRAME } } }",
     {"sync.vrb:2: *FRAME is followed by \"}\", not a number; it takes the last number read (0)"}},
    {"a part's channel reference without its number",
     "*PARTS { *PART { *NAME f\n*CHANNELS { *QUANTITY 1 *CHANNEL 1 } } }",
     {"sync.vrb:2: part \"f\": *CHANNEL is followed by \"}\", not a number; it takes the last number read (1)"}},
};

TEST(SyncWarnings, EachMistakeIsNamedWithItsLine) {
  for (const WarningCase& c : kWarnings) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadNamed(c.script).warnings, c.warnings);
  }
}

// Sixty bad dots give the listed warnings plus one closing line that counts the rest. The "10
// more" below therefore ties kMaxWarnings to 50, and both change together.
TEST(SyncWarnings, AFloodOfMistakesIsCut) {
  std::string script = "*CHANNELS { *CHANNEL {\n";
  for (int i = 0; i < 60; ++i) script += "*DOT { *FRAME x }\n";
  script += "} }";
  const Reading reading = ReadNamed(script);
  ASSERT_EQ(reading.warnings.size(), TMp3SyncTokenizer::kMaxWarnings + 1);
  EXPECT_EQ(reading.warnings.front(), "sync.vrb:2: *FRAME is followed by \"x\", not a number; it takes the last number read (0)");
  EXPECT_EQ(reading.warnings.back(), "sync.vrb: 10 more problems are not listed");
}

TEST(SyncWarnings, TheShowsOwnScriptHasNone) {
  std::ifstream file(std::string(MOXA_DATA_DIR) + "/sync.vrb", std::ios::binary);
  ASSERT_TRUE(file.is_open());
  TMp3SyncTokenizer reader(file, "sync.vrb");
  // The streamed message is evaluated just when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(reader.Warnings.empty()) << reader.Warnings.front().Message;
  EXPECT_EQ(reader.Unfinished, "");
  ASSERT_FALSE(reader.SyncModel.Parts.empty());
  // Ties the test to the data file: adding or removing lines above its first part changes this
  // number.
  EXPECT_EQ(reader.SyncModel.Parts.front().Line, 331);
}

}  // namespace
}  // namespace moxa::sync
