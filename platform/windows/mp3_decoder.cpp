#include "platform/windows/mp3_decoder.h"

#include <algorithm>
#include <vector>

namespace moxa::platform::windows {
namespace {

constexpr size_t kChunkBytes = 32 * 1024;  // MP3 bytes per conversion

}  // namespace

WAVEFORMATEX PcmFormat() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = kPcmRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = kPcmBytesPerFrame;
  format.nAvgBytesPerSec = kPcmRate * kPcmBytesPerFrame;
  return format;
}

Mp3Decoder::~Mp3Decoder() {
  if (stream_ != nullptr) acmStreamClose(stream_, 0);
}

bool Mp3Decoder::Open(const Mp3Stream& mp3, std::string* why) {
  MPEGLAYER3WAVEFORMAT source{};
  source.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  source.wfx.nChannels = static_cast<WORD>(mp3.Channels);
  source.wfx.nSamplesPerSec = static_cast<DWORD>(mp3.SampleRate);
  source.wfx.nAvgBytesPerSec = static_cast<DWORD>(mp3.BitRate / 8);
  source.wfx.nBlockAlign = 1;
  source.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  source.wID = MPEGLAYER3_ID_MPEG;
  source.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
  source.nBlockSize = static_cast<WORD>(mp3.FrameBytes);
  source.nFramesPerBlock = 1;
  source.nCodecDelay = 0;
  WAVEFORMATEX target = PcmFormat();
  const MMRESULT result = acmStreamOpen(&stream_, nullptr, &source.wfx, &target, nullptr, 0, 0, 0);
  if (result != MMSYSERR_NOERROR) {
    stream_ = nullptr;
    *why = "the system's MP3 codec cannot convert " + std::to_string(mp3.SampleRate) + " Hz, " +
           std::to_string(mp3.Channels) + " channel(s) to 44100 Hz stereo (ACM error " + std::to_string(result) + ")";
    return false;
  }
  return true;
}

// Bytes a chunk leaves unused (a frame cut at its end) lead the next one.
void Mp3Decoder::Run(const uint8_t* data, size_t size, size_t from, const PcmSink& sink,
                     const std::atomic<bool>& cancel) {
  DWORD outputBytes = 0;
  if (acmStreamSize(stream_, kChunkBytes, &outputBytes, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
      outputBytes == 0)
    outputBytes = kChunkBytes * 64;
  std::vector<uint8_t> input(kChunkBytes), output(outputBytes);
  size_t held = 0;
  while (!cancel && (from < size || held > 0)) {
    const size_t take = std::min(kChunkBytes - held, size - from);
    std::copy_n(data + from, take, input.data() + held);
    from += take;
    const bool last = from >= size;
    size_t used = 0, produced = 0;
    if (!Convert(input.data(), held + take, output.data(), output.size(), last, &used, &produced)) break;
    if (!sink(output.data(), produced)) break;
    held = held + take - used;
    std::copy(input.begin() + static_cast<std::ptrdiff_t>(used),
              input.begin() + static_cast<std::ptrdiff_t>(used + held), input.begin());
    if (last && (used == 0 || held == 0)) break;
  }
}

bool Mp3Decoder::Convert(uint8_t* input, size_t size, uint8_t* output, size_t outputSize, bool last, size_t* used,
                         size_t* produced) {
  ACMSTREAMHEADER header{};
  header.cbStruct = sizeof header;
  header.pbSrc = input;
  header.cbSrcLength = static_cast<DWORD>(size);
  header.pbDst = output;
  header.cbDstLength = static_cast<DWORD>(outputSize);
  if (acmStreamPrepareHeader(stream_, &header, 0) != MMSYSERR_NOERROR) return false;
  const DWORD flags = last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
  const bool converted = acmStreamConvert(stream_, &header, flags) == MMSYSERR_NOERROR;
  *used = header.cbSrcLengthUsed;
  *produced = header.cbDstLengthUsed;
  acmStreamUnprepareHeader(stream_, &header, 0);
  return converted && *used <= size && *produced <= outputSize;
}

}  // namespace moxa::platform::windows
