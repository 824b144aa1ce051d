// The soundtrack decoded for its analysis on Windows: the player's own ACM
// decoder (platform/windows/mp3_decoder.h), at the file's own rate and
// channels, run to the end here and mixed down to mono. No audio device is
// needed.
#include <atomic>
#include <optional>
#include <string>

#include "platform/debug.h"
#include "platform/error.h"
#include "platform/mono_mix.h"
#include "platform/mp3_frames.h"
#include "platform/sound_decoder.h"
#include "platform/windows/mp3_decoder.h"

namespace moxa::platform {

DecodedSound DecodeMp3(const uint8_t* data, size_t size) {
  if (size > kMaxMp3Bytes) throw Error("the file is larger than " + std::to_string(kMaxMp3Bytes >> 20) + " MiB");
  const std::optional<Mp3Stream> mp3 = FindMp3Stream(data, size);
  if (!mp3) throw Error("not MP3 data (nothing decodes)");
  const Mp3FrameRuns runs = FindMp3FrameRuns(data, size, *mp3);
  if (!runs.MostlyFrames(size, *mp3)) throw Error("not MP3 data (a few frames among bytes that are not)");
  windows::Mp3Decoder decoder;
  std::string why;
  if (!decoder.Open(*mp3, &why)) throw Error("no MP3 decoder: " + why);
  MonoMix mix;
  mix.Format(decoder.Rate(), decoder.Channels());
  mix.Reserve(runs.SampleFrames(*mp3));
  const std::atomic<bool> never{false};
  const bool ran = decoder.Run(
      data, windows::FrameRanges(runs), [&mix](const uint8_t* pcm, size_t bytes) { return mix.Add(pcm, bytes); },
      never, &why);
  if (!ran) throw Error("the MP3 data does not decode (" + why + ")");
  if (mix.Full())
    DebugOutput("Soundtrack analysis: the sound is cut after " + std::to_string(static_cast<int>(kMaxDecodedSeconds)) +
                " s");
  DecodedSound sound = mix.Take();
  sound.SkippedBytes = runs.SkippedBytes;
  sound.SkippedPlaces = static_cast<int>(runs.Runs.size()) - 1;
  if (runs.Runs.size() > 1) {
    sound.FirstSkipSeconds =
        static_cast<double>(runs.Runs[1].FramesBefore) * mp3->SamplesPerFrame / mp3->SampleRate;
  }
  return sound;
}

}  // namespace moxa::platform
