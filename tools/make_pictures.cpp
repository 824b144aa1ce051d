// Writes the demo's six TGA pictures into the folder given as the only
// argument.
#include <exception>
#include <iostream>
#include <string>

#include "tools/pictures.h"
#include "tools/tga_writer.h"

// Pairs each file name with the function that draws its picture, then draws and writes them one
// after another, so a failure ends the run with status 1 and leaves the earlier files in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_pictures OUTPUT_DIR\n";
    return 2;
  }
  using namespace moxa::tools;
  const std::string dir = argv[1];
  struct Output {
    const char* name;
    Image (*make)();
  };
  const Output outputs[] = {
      {"BLOM_BG.tga", MakeFlowerBackground}, {"kretslopp_bak24.tga", MakeCycleBackground},
      {"moln_fade.tga", MakeWipeMask},       {"BLOM_FG.tga", MakeFlowerForeground},
      {"bg1.tga", MakeDuskBackground},       {"CHROMIC.tga", MakeChromeMap},
  };
  try {
    for (const Output& output : outputs) {
      // The picture is a temporary, freed before the next one is drawn.
      WriteTgaFile((dir + "/" + output.name).c_str(), output.make());
    }
  } catch (const std::exception& e) {
    std::cerr << "make_pictures: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
