/*
 * Exercises the process-wide audio module through real SDL, twice on SDL's dummy driver and once
 * with a driver name that does not exist. Each test sets SDL_AUDIODRIVER before Init, and the
 * fixture frees the module and restores the variable afterwards, so the tests do not inherit each
 * other's driver. The handle from StreamCreateFile goes into the later calls, with 0 meaning no
 * stream. Positions are read while real time passes, so the checks on a moving stream allow a
 * margin, while those on a held one ask for equality or a tighter margin.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace moxa::platform {
namespace {

// Low byte first, as WAV requires, whatever the host's byte order. Negative samples come out in
// two's complement: -800 is written as E0 FC.
void Put16(std::ofstream& out, int value) {
  out.put(static_cast<char>(value & 0xFF));
  out.put(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::ofstream& out, uint32_t value) {
  Put16(out, static_cast<int>(value & 0xFFFF));
  Put16(out, static_cast<int>(value >> 16));
}

// Two seconds of a quiet 16-bit stereo tone at 44100 Hz.
std::string WriteTone() {
  const std::string path = ::testing::TempDir() + "moxa_audio_tone.wav";
  const uint32_t frames = 2 * 44100;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of format chunk, 8 of data
  // header, then 88200 frames of 4 bytes, 352836 in all.
  Put32(out, 36 + frames * 4);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 2);
  Put32(out, 44100);
  Put32(out, 44100 * 4);
  Put16(out, 4);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, frames * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const int sample = static_cast<int>(std::lround(800.0 * std::sin(i * 2.0 * 3.14159265 * 440.0 / 44100.0)));
    Put16(out, sample);
    Put16(out, sample);
  }
  // The stream's destructor flushes and closes the file on return, so the caller can open it at
  // once.
  return path;
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text is copied because a later setenv may invalidate the pointer getenv returned.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver != nullptr) saved_ = driver;
    hadDriver_ = driver != nullptr;
  }
  // Runs after a failed ASSERT too, so a test that stops early still releases the device.
  void TearDown() override {
    SystemAudio().Free();
    if (hadDriver_)
      setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
  }

 private:
  std::string saved_;
  // Tells an unset variable from one set to an empty string, which saved_ alone cannot.
  bool hadDriver_ = false;
};

// Position in bytes of 16-bit stereo 44.1 kHz sound: 0 until played, whole
// sample frames, about 176400 per second while playing, frozen by Stop.
TEST_F(AudioTest, StreamPlaysAndReportsItsPositionInBytes) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Audio& audio = SystemAudio();
  ASSERT_TRUE(audio.Init());
  audio.Start();
  EXPECT_EQ(audio.StreamCreateFile("no such file.mp3"), 0u);
  EXPECT_FALSE(audio.Play(0));
  EXPECT_EQ(audio.ChannelGetPosition(0), 0u);
  const uint32_t stream = audio.StreamCreateFile(WriteTone());
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(audio.ChannelGetPosition(stream), 0u);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(audio.Play(stream));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint32_t playing = audio.ChannelGetPosition(stream);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(playing % 4, 0u);
  // 176400 / 20 is 8820 bytes. The low bound leaves room for a slow device start.
  EXPECT_GT(playing, 176400u / 20);  // at least 50 ms of the 300
  // The elapsed time is taken after the position, so it cannot be too short; 0.25 s more is
  // allowed for sound handed over ahead of time.
  EXPECT_LE(playing, static_cast<uint32_t>((elapsed + 0.25) * 176400));

  EXPECT_TRUE(audio.Stop());
  const uint32_t stopped = audio.ChannelGetPosition(stream);
  // The stream may advance between the last reading and Stop, hence not equality.
  EXPECT_GE(stopped, playing);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(audio.ChannelGetPosition(stream), stopped);
  EXPECT_TRUE(audio.Free());
  EXPECT_EQ(audio.ChannelGetPosition(stream), 0u);  // freed handles are gone
}

// Dev mode's operations on the show's soundtrack: a seek moves the position
// (also back, and again after the stream played out), a pause holds it,
// resume lets it go on; past the end the stream stays at its end.
TEST_F(AudioTest, SetPositionPauseAndResume) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Audio& audio = SystemAudio();
  ASSERT_TRUE(audio.Init());
  audio.Start();
  const uint32_t stream = audio.StreamCreateFile(std::string(MOXA_DATA_DIR) + "/klumpa-song.mp3");
  ASSERT_NE(stream, 0u);
  EXPECT_FALSE(audio.SetPosition(stream, 1.0)) << "not started yet";
  ASSERT_TRUE(audio.Play(stream));
  // Bytes to seconds: 44100 frames of 4 bytes make 176400 per second.
  const auto seconds = [&] { return audio.ChannelGetPosition(stream) / 176400.0; };

  ASSERT_TRUE(audio.SetPosition(stream, 1.5));
  EXPECT_NEAR(seconds(), 1.5, 0.1);
  ASSERT_TRUE(audio.SetPosition(stream, 0.25));
  EXPECT_NEAR(seconds(), 0.25, 0.1) << "back";

  ASSERT_TRUE(audio.Pause(stream));
  const double paused = seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(seconds(), paused) << "held while paused";
  ASSERT_TRUE(audio.SetPosition(stream, 1.0));
  EXPECT_NEAR(seconds(), 1.0, 0.05) << "a seek while paused moves the held position";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NEAR(seconds(), 1.0, 0.05) << "and stays paused";
  ASSERT_TRUE(audio.Resume(stream));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(seconds(), 1.05) << "goes on after resume";
  // From 1.0 s, a 300 ms sleep should give about 1.3; the bound leaves 0.3 s for scheduling
  // delays.
  EXPECT_LT(seconds(), 1.6);

  ASSERT_TRUE(audio.SetPosition(stream, 1000.0));
  const double end = seconds();
  EXPECT_GT(end, 80.0) << "past the end: at the end (the soundtrack is about 90 s)";
  EXPECT_LT(end, 100.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(seconds(), end) << "and stays there";
  ASSERT_TRUE(audio.SetPosition(stream, 0.5));
  EXPECT_NEAR(seconds(), 0.5, 0.1) << "played out, then sought back: playing again";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(seconds(), 0.55);
}

TEST_F(AudioTest, WithoutADeviceEverythingAnswersNothingAndNothingFails) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Audio& audio = SystemAudio();
  EXPECT_FALSE(audio.Init());
  EXPECT_FALSE(audio.Start());
  const uint32_t stream = audio.StreamCreateFile(WriteTone());
  // Init's failure carries through: no handle is given out, and the calls below get 0.
  EXPECT_EQ(stream, 0u);
  EXPECT_FALSE(audio.Play(stream));
  EXPECT_EQ(audio.ChannelGetPosition(stream), 0u);
  EXPECT_FALSE(audio.Stop());
  EXPECT_FALSE(audio.Free());
}

}  // namespace
}  // namespace moxa::platform
