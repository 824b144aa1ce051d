// Writes the soundtrack "klumpa-song.mp3" into the folder given as the only
// argument.
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/mp3_encoder.h"
#include "tools/synth.h"

// Renders the whole soundtrack, encodes it in memory and only then opens the file, so a failure in
// either step leaves an existing file untouched.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_soundtrack OUTPUT_DIR\n";
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/klumpa-song.mp3";
  try {
    const std::vector<uint8_t> mp3 = moxa::tools::EncodeMp3(moxa::tools::RenderSoundtrack());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
    // Closing flushes the buffered bytes, so the check below also catches a write that fails this
    // late.
    file.close();
    if (!file) throw std::runtime_error("Cannot write file " + path);
  } catch (const std::exception& e) {
    std::cerr << "make_soundtrack: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
