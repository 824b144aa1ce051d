// Decoding MP3 data for the analysis: what is not MP3 data is an error that
// says so, whatever the bytes; what is, decodes, however it is wrapped or cut.
#include "platform/sound_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

std::vector<uint8_t> TestSoundBytes(const std::string& kind) {
  std::ifstream file(std::string(MOXA_BUILD_DIR) + "/test-sounds/" + kind + ".mp3", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Noise(std::size_t size, uint32_t seed = 7) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// The sound as a 16-bit stereo WAV file, both channels the same.
std::vector<uint8_t> Wav(const DecodedSound& sound) {
  std::vector<uint8_t> bytes;
  const auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const uint32_t data = static_cast<uint32_t>(sound.Samples.size() * 4);
  const uint32_t rate = static_cast<uint32_t>(sound.SampleRate);
  for (char c : std::string("RIFF")) bytes.push_back(static_cast<uint8_t>(c));
  put(36 + data, 4);
  for (char c : std::string("WAVEfmt ")) bytes.push_back(static_cast<uint8_t>(c));
  put(16, 4), put(1, 2), put(2, 2), put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2);
  for (char c : std::string("data")) bytes.push_back(static_cast<uint8_t>(c));
  put(data, 4);
  for (float sample : sound.Samples) {
    const auto value = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    put(value, 2), put(value, 2);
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
  const std::vector<uint8_t> start = TestSoundBytes("44100-stereo");  // its first 12 s
  ASSERT_FALSE(start.empty());
  const std::vector<Case> cases = {
      {"nothing", {}, "not MP3 data (nothing decodes)"},
      {"text", Bytes("*CHANNELS {\r\n}\r\n*PARTS {\r\n}\r\n"), "not MP3 data (nothing decodes)"},
      {"noise", Noise(200000), "not MP3 data ("},
      {"an ID3 tag and nothing after it", Bytes(std::string("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + std::string(16, '\0')),
       "not MP3 data (nothing decodes)"},
      {"the first frame's header alone", std::vector<uint8_t>(song.begin(), song.begin() + 4),
       "not MP3 data (nothing decodes)"},
      {"larger than a soundtrack", std::vector<uint8_t>(kMaxMp3Bytes + 1, 0), "the file is larger than 64 MiB"},
      // Music as PCM holds byte patterns that read as a frame or two.
      {"the soundtrack as a WAV file", Wav(DecodeMp3(start.data(), start.size())), "not MP3 data ("},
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

// The loudness of each 25 ms of the sound.
std::vector<double> Envelope(const DecodedSound& sound) {
  const size_t window = static_cast<size_t>(sound.SampleRate) / 40;
  std::vector<double> envelope;
  for (size_t at = 0; window > 0 && at + window <= sound.Samples.size(); at += window) {
    double sum = 0.0;
    for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(sound.Samples[i]) * sound.Samples[i];
    envelope.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  return envelope;
}

// The largest difference between two envelopes over their common length,
// relative to the loudest window, with `a` moved by `lag` windows.
double EnvelopeDifference(const std::vector<double>& a, const std::vector<double>& b, int lag) {
  double largest = 0.0, loudest = 0.0;
  for (size_t i = 2; i + 2 < std::min(a.size(), b.size()); ++i) {
    const double moved = a[static_cast<size_t>(static_cast<int>(i) + lag)];
    largest = std::max(largest, std::abs(moved - b[i]));
    loudest = std::max({loudest, moved, b[i]});
  }
  return loudest > 0.0 ? largest / loudest : 1.0;
}

// The same at the best lag of up to a window either way: a decoder that
// does not read the encoder's delay from a Xing tag plays the sound that
// much (25 ms) later. (One window off, the envelopes differ by 0.75.)
double EnvelopeDifference(const std::vector<double>& a, const std::vector<double>& b) {
  return std::min({EnvelopeDifference(a, b, -1), EnvelopeDifference(a, b, 0), EnvelopeDifference(a, b, 1)});
}

// The same 12 s of the soundtrack stored at other rates, as mono or with a
// variable bit rate decode at the file's own rate to the same sound: as long,
// and as loud at each moment as the 44.1 kHz stereo file.
TEST(SoundDecoder, EveryKindOfMp3FileDecodesAtItsOwnRate) {
  const std::vector<uint8_t> reference = TestSoundBytes("44100-stereo");
  ASSERT_FALSE(reference.empty()) << "no test sounds in " << MOXA_BUILD_DIR << "/test-sounds";
  const std::vector<double> expected = Envelope(DecodeMp3(reference.data(), reference.size()));
  ASSERT_EQ(expected.size(), 480u);
  struct Case {
    std::string kind;
    int rate;
  };
  const std::vector<Case> cases = {{"44100-mono", 44100},   {"48000-stereo", 48000}, {"32000-stereo", 32000},
                                   {"22050-stereo", 22050}, {"22050-mono", 22050},   {"44100-stereo-vbr", 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::vector<uint8_t> bytes = TestSoundBytes(c.kind);
    ASSERT_FALSE(bytes.empty());
    const DecodedSound sound = DecodeMp3(bytes.data(), bytes.size());
    EXPECT_EQ(sound.SampleRate, c.rate);
    EXPECT_NEAR(static_cast<double>(sound.Samples.size()) / sound.SampleRate, 12.0, 0.1);
    EXPECT_LT(EnvelopeDifference(Envelope(sound), expected), 0.2);
    EXPECT_EQ(sound.SkippedBytes, 0u);
  }
}

// Damage inside the data is read past: the sound goes on after it, the
// decoder says how many bytes it skipped and where, and a few damaged bytes
// that read as a frame of another format do not end the sound.
TEST(SoundDecoder, DamageInsideTheDataIsSkippedAndCounted) {
  const std::vector<uint8_t> song = TestSoundBytes("44100-stereo");  // 12 s
  ASSERT_FALSE(song.empty()) << "no test sounds in " << MOXA_BUILD_DIR << "/test-sounds";
  const DecodedSound whole = DecodeMp3(song.data(), song.size());
  const size_t middle = song.size() / 2;
  const double middleSeconds = whole.Samples.size() / 2.0 / whole.SampleRate;
  struct Case {
    std::string name;
    std::vector<uint8_t> damage;
  };
  std::vector<Case> cases = {{"8 KiB of zeros", std::vector<uint8_t>(8192, 0)}, {"8 KiB of noise", Noise(8192)}};
  for (uint32_t seed = 1; seed <= 10; ++seed) cases.push_back({"512 bytes of noise, seed " + std::to_string(seed), Noise(512, seed)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = song;
    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(middle), c.damage.begin(), c.damage.end());
    try {
      const DecodedSound sound = DecodeMp3(damaged.data(), damaged.size());
      EXPECT_EQ(sound.SampleRate, whole.SampleRate);
      // A frame cut by the damage is lost, and noise may read as a frame or two.
      EXPECT_NEAR(static_cast<double>(sound.Samples.size()), static_cast<double>(whole.Samples.size()), 4 * 1152);
      EXPECT_GE(sound.SkippedPlaces, 1);
      EXPECT_LE(sound.SkippedBytes, c.damage.size() + 2 * 523);
      EXPECT_GE(sound.SkippedBytes + 3 * 523, c.damage.size());
      EXPECT_NEAR(sound.FirstSkipSeconds, middleSeconds, 0.1);
    } catch (const Error& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

}  // namespace
}  // namespace moxa::platform
