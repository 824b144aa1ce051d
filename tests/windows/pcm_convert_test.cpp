// The Windows player's conversion of a decoded file to 44.1 kHz stereo: the
// player's own format passes unchanged, mono goes to both channels, and other
// rates keep the sound's timing (a ramp stays the same ramp in time), however
// the pieces are cut.
#include "platform/windows/pcm_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace moxa::platform::windows {
namespace {

using Bytes = std::vector<uint8_t>;

// 16-bit interleaved frames; channel c of frame i is value(i, c).
template <typename Value>
Bytes Pcm(size_t frames, int channels, Value value) {
  Bytes bytes;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const auto sample = static_cast<uint16_t>(static_cast<int16_t>(value(i, c)));
      bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
      bytes.push_back(static_cast<uint8_t>(sample >> 8));
    }
  return bytes;
}

int Sample(const Bytes& bytes, size_t frame, int channel) {
  const size_t at = frame * 4 + static_cast<size_t>(channel) * 2;
  return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Fed in pieces of 3 bytes: every piece ends inside a sample or a frame.
Bytes ConvertInPieces(int rate, int channels, const Bytes& in) {
  PcmTo44100Stereo convert(rate, channels);
  Bytes out;
  for (size_t at = 0; at < in.size(); at += 3) convert.Convert(in.data() + at, std::min<size_t>(3, in.size() - at), out);
  return out;
}

TEST(PcmConvert, ThePlayersFormatPassesAndMonoGoesToBothChannels) {
  const Bytes stereo = Pcm(1000, 2, [](size_t i, int c) { return c == 0 ? int(i * 7) % 30000 : -int(i); });
  EXPECT_EQ(ConvertInPieces(44100, 2, stereo), stereo);
  const Bytes mono = Pcm(1000, 1, [](size_t i, int) { return int(i * 13) % 20000 - 10000; });
  const Bytes out = ConvertInPieces(44100, 1, mono);
  ASSERT_EQ(out.size(), 1000u * 4);
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(Sample(out, i, 0), int(i * 13) % 20000 - 10000) << i;
    ASSERT_EQ(Sample(out, i, 1), Sample(out, i, 0)) << i;
  }
}

TEST(PcmConvert, OtherRatesKeepTheSoundsTiming) {
  for (int rate : {48000, 32000, 22050, 8000}) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s)");
      // One second of a ramp, 1 a sample on the left (the right falls).
      const size_t frames = static_cast<size_t>(rate);
      const Bytes in = Pcm(frames, channels, [](size_t i, int c) { return c == 0 ? int(i) - 16000 : 16000 - int(i); });
      const Bytes out = ConvertInPieces(rate, channels, in);
      ASSERT_EQ(out.size() % 4, 0u);
      const size_t got = out.size() / 4;
      EXPECT_NEAR(static_cast<double>(got), 44100.0 * (frames - 1) / rate, 1.0);
      for (size_t j = 0; j < got; ++j) {
        const double at = static_cast<double>(j) * rate / 44100.0;  // in input frames
        ASSERT_NEAR(Sample(out, j, 0), at - 16000, 1.0) << j;
        ASSERT_NEAR(Sample(out, j, 1), channels == 2 ? 16000 - at : at - 16000, 1.0) << j;
      }
    }
  }
}

}  // namespace
}  // namespace moxa::platform::windows
