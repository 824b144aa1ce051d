/*
 * Turns an MP3 file into its tempo, first beat and onsets, and those into text. RunAnalyse calls
 * AnalyseSoundtrackFile, which reads, decodes and analyses in that order, then prints what
 * FormatAnalysis makes of the result; dev mode's background task calls AnalyseSoundtrackFile
 * directly. A failure travels up as platform::Error, while skipped damage travels beside the
 * analysis as a line of text and leaves the status at 0.
 */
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
    // Leaves the switch instead of returning, so the throw below also serves a status that no case
    // lists.
    case platform::WholeFileStatus::CannotRead: break;
  }
  throw platform::Error("Cannot read file " + fileName);
}

// `format` must hold one conversion for a double; text beyond 63 characters is cut, the newline
// with it.
std::string Line(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The file's sound; its bytes are gone on return.
platform::DecodedSound DecodeFile(const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadWholeFile(fileName);
  // Reading stays outside the try because its errors already name the file; the decoder sees only
  // bytes, so its message gets the name here.
  try {
    return platform::DecodeMp3(bytes.data(), bytes.size());
  } catch (const platform::Error& error) {
    throw platform::Error("Cannot analyse " + fileName + ": " + error.what());
  }
}

std::string DamageLine(const platform::DecodedSound& sound) {
  if (sound.SkippedBytes == 0) return {};
  char text[160];
  std::snprintf(text, sizeof text, "skipped %zu bytes that do not decode, in %d place%s (the first at %.2f s)",
                sound.SkippedBytes, sound.SkippedPlaces, sound.SkippedPlaces == 1 ? "" : "s", sound.FirstSkipSeconds);
  return text;
}

}  // namespace

TSoundtrackAnalysis AnalyseSoundtrackFile(const std::string& fileName) {
  const platform::DecodedSound sound = DecodeFile(fileName);
  TSoundtrackAnalysis result;
  result.Damage = DamageLine(sound);
  result.Analysis = analysis::Analyse(sound.Samples.data(), sound.Samples.size(), sound.SampleRate);
  return result;
}

std::string FormatAnalysis(const analysis::TAnalysis& analysis) {
  std::string text;
  // Without a grid, bpm and first_beat are not read; the onsets are listed either way.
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
    // The analysis is complete before anything is written, so a failure leaves `out` untouched.
    const TSoundtrackAnalysis result = AnalyseSoundtrackFile(fileName);
    if (!result.Damage.empty()) err << "moxa-demo: " << fileName << ": " << result.Damage << std::endl;
    out << FormatAnalysis(result.Analysis) << std::flush;
    return 0;
  } catch (const platform::Error& error) {
    err << "moxa-demo: " << error.what() << std::endl;
    return 1;
  }
}

}  // namespace moxa::app
