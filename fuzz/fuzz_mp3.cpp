// libFuzzer harness: any bytes as a soundtrack, through the decoder the
// analysis uses (platform/sound_decoder.h: libmpg123, opened at run time)
// and, when they decode, the analysis itself. Whatever the bytes: an error
// (platform::Error) or a result, in bounded time and memory (the limits are
// scripts/fuzz's).
#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/analysis.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/sound_decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  moxa::platform::SetDebugSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  moxa::platform::DecodedSound sound;
  try {
    sound = moxa::platform::DecodeMp3(data, size);
  } catch (const moxa::platform::Error&) {
    return 0;
  }
  if (sound.SampleRate <= 0 || sound.Samples.empty()) __builtin_trap();  // a result holds sound
  const moxa::analysis::TAnalysis analysis =
      moxa::analysis::Analyse(sound.Samples.data(), sound.Samples.size(), sound.SampleRate);
  if (analysis.grid_found && !(analysis.grid.bpm > 0.0)) __builtin_trap();
  return 0;
}
