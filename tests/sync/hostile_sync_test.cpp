// Hostile and damaged sync scripts: each is read in a child process whose
// peak memory is measured, and must end as the table says within
// max(64 MiB, 64 x its size).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "sync/demo_sync.h"
#include "tests/support/memory_probe.h"

namespace moxa::sync {
namespace {

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// 250,000 dots of one channel, 0.0002 apart (more than the dispatch's step
// past a delivered dot), that all fall due in one long frame from 100 to 200.
std::string DotsInOneFrame() {
  std::string dots;
  char line[80];
  for (int i = 0; i < 250000; ++i) {
    std::snprintf(line, sizeof line, "*DOT { *FRAME %.4f *QUANTITY 1 *VALUE 1 7 }\n", 100.0 + i * 0.0002);
    dots += line;
  }
  return "*CHANNELS { *CHANNEL {\n" + dots +
         "} }\n*PARTS { *PART { *NAME DOTS *START 0 *STOP 1000 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } } }\n";
}

struct HostileScript {
  const char* name;
  // Made when the case runs, so big inputs cost nothing to the other cases.
  std::function<std::string()> bytes;
  std::string outcome;  // "parts=P channels=C dots=D due=N" or "error: <message>"
};

// Reads the script as "sync.vrb" and walks the first channel's dots due in
// [100, 200) the way the dispatch does.
std::string ReadAndQuery(const std::string& bytes) {
  platform::SetDebugSink([](std::string_view) {});
  std::istringstream in(bytes);
  TMp3SyncTokenizer reader(in, "sync.vrb");
  const TSyncDemo& model = reader.SyncModel;
  size_t dots = 0;
  for (const TSyncChannel& channel : model.Channels) dots += channel.Dots.size();
  size_t due = 0;
  if (!model.Channels.empty()) {
    const TSyncDot* dot = nullptr;
    std::size_t position = 0;
    for (double from = 100; FindDueDot(model, 0, dot, from, 200, position); from = dot->Frame + 0.0001) ++due;
  }
  return "parts=" + std::to_string(model.Parts.size()) + " channels=" + std::to_string(model.Channels.size()) +
         " dots=" + std::to_string(dots) + " due=" + std::to_string(due);
}

class HostileSyncScript : public ::testing::TestWithParam<HostileScript> {};

TEST_P(HostileSyncScript, EndsAsExpectedWithinTheMemoryBound) {
  const HostileScript& c = GetParam();
  const std::string bytes = c.bytes();
  const testing::MeasuredRun run = testing::RunMeasured([&] { return ReadAndQuery(bytes); });
  ASSERT_TRUE(run.Ended) << run.Outcome;
  EXPECT_EQ(run.Outcome, c.outcome);
  ASSERT_GE(run.PeakGrowth, 0) << "peak memory could not be measured";
  EXPECT_LE(run.PeakGrowth, testing::MemoryCeiling(bytes.size()))
      << "file of " << bytes.size() << " bytes, " << run.Seconds << " s";
}

const std::string kWorked =
    "*CHANNELS {\n*CHANNEL {\n*DOT { *FRAME 150 *QUANTITY 1 *VALUE 1 255 }\n"
    "*DOT { *FRAME 300.5 *QUANTITY 2 *VALUE 1 10 *VALUE 2 20 }\n} }\n*PARTS {\n"
    "*PART { *NAME Fuzzy *START 0 *STOP 1000 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n}\n";

INSTANTIATE_TEST_SUITE_P(
    Table, HostileSyncScript,
    ::testing::Values(
        HostileScript{"QuarterMillionDotsDueInOneFrame", [] { return std::string(DotsInOneFrame()); }, "parts=1 channels=1 dots=250000 due=250000"},
        HostileScript{"QuantityAtTheIntegerLimit", [] { return std::string("*CHANNELS {\n*CHANNEL { *DOT { *QUANTITY 2147483647 } } }"); },
                      "error: sync.vrb:2: *QUANTITY 2147483647 refused: the values and channel references would "
                      "pass 1048576, the limit for a script of 56 bytes"},
        HostileScript{"QuantityPastTheIntegerRange", [] { return std::string("*CHANNELS { *CHANNEL { *DOT { *QUANTITY 2147483648 } } }"); },
                      "error: sync.vrb:1: Range check error"},
        HostileScript{"ManyLargeQuantities", [] { return std::string("*CHANNELS { *CHANNEL {" + Repeated(" *DOT { *QUANTITY 600000 }", 8) + " } }"); },
                      "error: sync.vrb:1: *QUANTITY 600000 refused: the values and channel references would pass "
                      "1048576, the limit for a script of 234 bytes"},
        HostileScript{"PartChannelCountNearTheLimit", [] { return std::string("*PARTS { *PART { *CHANNELS { *QUANTITY 1048576 } } }"); }, "parts=1 channels=0 dots=0 due=0"},
        HostileScript{"AMillionEmptyChannels", [] { return std::string("*CHANNELS {" + Repeated(" *CHANNEL { }", 1000000) + " }"); },
                      "parts=0 channels=1000000 dots=0 due=0"},
        HostileScript{"HalfAMillionEmptyParts", [] { return std::string("*PARTS {" + Repeated(" *PART { }", 500000) + " }"); },
                      "parts=500000 channels=0 dots=0 due=0"},
        HostileScript{"DeeplyNestedBraces", [] { return std::string(Repeated("{", 2000000) + "*CHANNELS { *CHANNEL { } }"); },
                      "parts=0 channels=1 dots=0 due=0"},
        // A file that ends inside a block keeps what it has read, the cut dot included.
        HostileScript{"CutOff", [] { return std::string(kWorked.substr(0, 100)); }, "parts=0 channels=1 dots=2 due=1"},
        HostileScript{"OverlongWord", [] { return std::string("*PARTS {\n*PART { *NAME " + std::string(5000, 'x') + " } }"); },
                      "error: sync.vrb:2: Range check error"},
        HostileScript{"Utf16Text", [] { return std::string(std::string("\xff\xfe*\0C\0H\0A\0N\0N\0E\0L\0S\0 \0{\0", 24)); },
                      "error: sync.vrb:1: not a byte-oriented text file: it looks like UTF-16 text; save it as "
                      "8-bit text (ASCII or Latin-1)"},
        HostileScript{"BinaryData", [] { return std::string(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x02\x80\0\0\x01\xe0", 24)); },
                      "error: sync.vrb:3: not a text file: it holds a zero byte, as binary data does"}),
    [](const ::testing::TestParamInfo<HostileScript>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace moxa::sync
