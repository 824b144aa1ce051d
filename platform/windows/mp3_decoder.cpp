/*
 * Wraps one ACM stream that turns MP3 into PCM. Open describes the source and target formats and
 * must succeed before Run. Run sizes an output buffer and lets ConvertChunks drive the private
 * Convert, which does one ACM call per chunk; the sound then goes from that buffer to the sink.
 */
#include "platform/windows/mp3_decoder.h"

#include <algorithm>
#include <vector>

namespace moxa::platform::windows {
namespace {

constexpr size_t kChunkBytes = 32 * 1024;  // MP3 bytes per conversion

}  // namespace

WAVEFORMATEX PcmFormat(int rate, int channels) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = 16;
  // A block is one sample for every channel: stereo gives 4 bytes, and at 44100 Hz 176400 bytes a
  // second.
  format.nBlockAlign = static_cast<WORD>(2 * channels);
  format.nAvgBytesPerSec = static_cast<DWORD>(rate * 2 * channels);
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
  WAVEFORMATEX target = PcmFormat(mp3.SampleRate, mp3.Channels);
  const MMRESULT result = acmStreamOpen(&stream_, nullptr, &source.wfx, &target, nullptr, 0, 0, 0);
  if (result != MMSYSERR_NOERROR) {
    // Null tells the destructor that there is nothing to close.
    stream_ = nullptr;
    *why = "the system's MP3 codec cannot decode " + std::to_string(mp3.SampleRate) + " Hz, " +
           std::to_string(mp3.Channels) + " channel(s) (ACM error " + std::to_string(result) + ")";
    return false;
  }
  rate_ = mp3.SampleRate;
  channels_ = mp3.Channels;
  return true;
}

std::vector<ByteRange> FrameRanges(const Mp3FrameRuns& runs) {
  std::vector<ByteRange> ranges;
  ranges.reserve(runs.Runs.size());
  for (const Mp3FrameRuns::Run& run : runs.Runs) ranges.push_back({run.Begin, run.End});
  return ranges;
}

bool Mp3Decoder::Run(const uint8_t* data, const std::vector<ByteRange>& ranges, const PcmSink& sink,
                     const std::atomic<bool>& cancel, std::string* why) {
  DWORD outputBytes = 0;
  // Asks the codec how much output a full chunk can make; without a usable answer the buffer is 64
  // times the chunk, 2 MiB.
  if (acmStreamSize(stream_, kChunkBytes, &outputBytes, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
      outputBytes == 0)
    outputBytes = kChunkBytes * 64;
  // Every chunk overwrites this buffer and it ends with Run, so the sink must use or copy its
  // bytes before returning.
  std::vector<uint8_t> output(outputBytes);
  const ChunkConverter convert = [this, &output](uint8_t* input, size_t bytes, bool last, size_t* used,
                                                 size_t* produced) {
    return Convert(input, bytes, output.data(), output.size(), last, used, produced);
  };
  return ConvertChunks(data, ranges, kChunkBytes, convert, output.data(), sink, cancel, why);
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
  // Block alignment makes the codec convert whole blocks and leave a partial one unused, for
  // ConvertChunks to carry over. The last chunk has no successor, so it drops that restriction and
  // asks for what the codec still holds.
  const DWORD flags = last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
  const bool converted = acmStreamConvert(stream_, &header, flags) == MMSYSERR_NOERROR;
  *used = header.cbSrcLengthUsed;
  *produced = header.cbDstLengthUsed;
  // Done after a failed conversion too: a prepared header must be released before its buffers go
  // away.
  acmStreamUnprepareHeader(stream_, &header, 0);
  // The bounds protect the caller's arithmetic: it subtracts the used count from the bytes held
  // and lets the sink read the produced count from output.
  return converted && *used <= size && *produced <= outputSize;
}

}  // namespace moxa::platform::windows
