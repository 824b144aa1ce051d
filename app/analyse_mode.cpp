#include "app/analyse_mode.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "platform/error.h"
#include "platform/sound_decoder.h"
#include "platform/whole_file.h"

namespace moxa::app {
namespace {

// The whole file, at most the decoder's limit (a pipe is read as it comes).
std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
  std::vector<uint8_t> bytes;
  switch (platform::ReadWholeFile(fileName, platform::kMaxMp3Bytes, bytes)) {
    case platform::WholeFileStatus::Read: return bytes;
    case platform::WholeFileStatus::CannotOpen: throw platform::Error("Cannot open file " + fileName);
    case platform::WholeFileStatus::TooLarge:
      throw platform::Error("Cannot analyse " + fileName + ": the file is larger than " +
                            std::to_string(platform::kMaxMp3Bytes >> 20) + " MiB");
    case platform::WholeFileStatus::CannotRead: break;
  }
  throw platform::Error("Cannot read file " + fileName);
}

std::string Line(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

analysis::TAnalysis AnalyseSoundtrackFile(const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadWholeFile(fileName);
  platform::DecodedSound sound;
  try {
    sound = platform::DecodeMp3(bytes.data(), bytes.size());
  } catch (const platform::Error& error) {
    throw platform::Error("Cannot analyse " + fileName + ": " + error.what());
  }
  return analysis::Analyse(sound.Samples.data(), sound.Samples.size(), sound.SampleRate);
}

std::string FormatAnalysis(const analysis::TAnalysis& analysis) {
  std::string text;
  if (analysis.grid_found) {
    text += Line("tempo %.2f BPM\n", analysis.grid.bpm);
    text += Line("first beat %.3f s\n", analysis.grid.first_beat);
  } else {
    text += "no beat found\n";
  }
  for (double onset : analysis.onsets) text += Line("onset %.3f s\n", onset);
  return text;
}

int RunAnalyse(const std::string& fileName, std::ostream& out, std::ostream& err) {
  try {
    out << FormatAnalysis(AnalyseSoundtrackFile(fileName)) << std::flush;
    return 0;
  } catch (const platform::Error& error) {
    err << "moxa-demo: " << error.what() << std::endl;
    return 1;
  }
}

}  // namespace moxa::app
