// What decoding the soundtrack costs in memory: the samples are reserved
// once from the stream's length, not grown by copying (which peaked at about
// 1.6 times the samples' size, old and new block both touched).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sound_decoder.h"
#include "tests/support/memory_probe.h"

namespace moxa::platform {
namespace {

TEST(SoundDecoderMemory, TheSamplesAreTheDecodingsPeak) {
  std::ifstream file(std::string(MOXA_DATA_DIR) + "/klumpa-song.mp3", std::ios::binary);
  const std::vector<uint8_t> song{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_GT(song.size(), 100000u);
  size_t samples = 0;
  {
    const DecodedSound sound = DecodeMp3(song.data(), song.size());
    samples = sound.Samples.size();
  }
  const testing::MeasuredRun run = testing::RunMeasured([&song] {
    const DecodedSound sound = DecodeMp3(song.data(), song.size());
    return std::to_string(sound.Samples.size());
  });
  ASSERT_TRUE(run.Ended);
  ASSERT_EQ(run.Outcome, std::to_string(samples));
  ASSERT_GT(run.PeakGrowth, 0);
  const double sampleBytes = static_cast<double>(samples * sizeof(float));
  // The samples, and a few MiB for the decoder and its buffers.
  if (testing::kPeakIsTheWorksOwn) {
    EXPECT_LT(static_cast<double>(run.PeakGrowth), sampleBytes * 1.15 + (4 << 20))
        << "samples " << sampleBytes / (1 << 20) << " MiB, peak " << run.PeakGrowth / double(1 << 20) << " MiB";
  }
}

}  // namespace
}  // namespace moxa::platform
