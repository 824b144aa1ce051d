// Writes the soundtrack's first 12 seconds into the folder given as the only
// argument, stored in the kinds of MP3 file other people's music comes in:
// <rate>-<stereo|mono>[-vbr].mp3. The decoders' tests (on Linux and under
// Wine) hold each against the 44.1 kHz stereo one; nothing ships them.
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/mp3_encoder.h"
#include "tools/synth.h"

namespace {

struct Kind {
  const char* name;
  moxa::tools::Mp3Settings settings;
};

moxa::tools::Mp3Settings Settings(int rate, bool mono, bool vbr, int kilobits) {
  moxa::tools::Mp3Settings settings;
  settings.SampleRate = rate;
  settings.Mono = mono;
  settings.Vbr = vbr;
  settings.KilobitsPerSecond = kilobits;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_test_sounds OUTPUT_DIR\n";
    return 2;
  }
  const std::vector<Kind> kinds = {
      {"44100-stereo", Settings(44100, false, false, 160)}, {"44100-mono", Settings(44100, true, false, 96)},
      {"48000-stereo", Settings(48000, false, false, 160)}, {"32000-stereo", Settings(32000, false, false, 128)},
      {"22050-stereo", Settings(22050, false, false, 64)},  {"22050-mono", Settings(22050, true, false, 48)},
      {"44100-stereo-vbr", Settings(44100, false, true, 0)},
  };
  try {
    moxa::tools::Stereo sound = moxa::tools::RenderSoundtrack();
    const size_t frames = static_cast<size_t>(sound.rate) * 12;
    sound.left.resize(frames);
    sound.right.resize(frames);
    for (const Kind& kind : kinds) {
      const std::string path = std::string(argv[1]) + "/" + kind.name + ".mp3";
      const std::vector<uint8_t> mp3 = moxa::tools::EncodeMp3(sound, kind.settings);
      std::ofstream file(path, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
      file.close();
      if (!file) throw std::runtime_error("Cannot write file " + path);
    }
  } catch (const std::exception& e) {
    std::cerr << "make_test_sounds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
