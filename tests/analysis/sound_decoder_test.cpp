// Decoding MP3 data for the analysis: what is not MP3 data is an error that
// says so, whatever the bytes; what is, decodes, however it is wrapped or cut.
#include "platform/sound_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"

namespace moxa::platform {
namespace {

std::vector<uint8_t> SoundtrackBytes() {
  std::ifstream file(std::string(MOXA_DATA_DIR) + "/klumpa-song.mp3", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Noise(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 7;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

TEST(SoundDecoder, DataThatIsNotMp3IsAnErrorSayingWhy) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string message;  // its start: the decoder's own reason may follow
  };
  const std::vector<uint8_t> song = SoundtrackBytes();
  ASSERT_GT(song.size(), 100000u);
  const std::vector<Case> cases = {
      {"nothing", {}, "not MP3 data (nothing decodes)"},
      {"text", Bytes("*CHANNELS {\r\n}\r\n*PARTS {\r\n}\r\n"), "not MP3 data (nothing decodes)"},
      {"noise", Noise(200000), "not MP3 data ("},
      {"an ID3 tag and nothing after it", Bytes(std::string("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + std::string(16, '\0')),
       "not MP3 data (nothing decodes)"},
      {"the first frame's header alone", std::vector<uint8_t>(song.begin(), song.begin() + 4),
       "not MP3 data (nothing decodes)"},
      {"larger than a soundtrack", std::vector<uint8_t>(kMaxMp3Bytes + 1, 0), "the file is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecodeMp3(c.bytes.data(), c.bytes.size());
      ADD_FAILURE() << "decoded";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

// An ID3v2 tag in front, or noise after the frames, changes nothing; a file
// cut short gives what it holds.
TEST(SoundDecoder, WrappedOrCutMp3DataDecodes) {
  const std::vector<uint8_t> song = SoundtrackBytes();
  const DecodedSound whole = DecodeMp3(song.data(), song.size());
  ASSERT_EQ(whole.SampleRate, 44100);

  std::vector<uint8_t> tagged = Bytes(std::string("ID3\x03\x00\x00\x00\x00\x01\x00", 10));  // 128 bytes of tag
  tagged.resize(10 + 128, 0);
  tagged.insert(tagged.end(), song.begin(), song.end());
  const DecodedSound fromTagged = DecodeMp3(tagged.data(), tagged.size());
  EXPECT_EQ(fromTagged.Samples, whole.Samples);

  std::vector<uint8_t> trailed = song;
  const std::vector<uint8_t> noise = Noise(5000);
  trailed.insert(trailed.end(), noise.begin(), noise.end());
  const DecodedSound fromTrailed = DecodeMp3(trailed.data(), trailed.size());
  ASSERT_GE(fromTrailed.Samples.size(), whole.Samples.size());
  EXPECT_TRUE(std::equal(whole.Samples.begin(), whole.Samples.end(), fromTrailed.Samples.begin()));

  const DecodedSound cut = DecodeMp3(song.data(), song.size() / 10);
  EXPECT_NEAR(static_cast<double>(cut.Samples.size()), whole.Samples.size() / 10.0, 44100 * 0.1);
  EXPECT_TRUE(std::equal(cut.Samples.begin(), cut.Samples.end() - 1152, whole.Samples.begin()));
}

}  // namespace
}  // namespace moxa::platform
