// Writes the program's icon (tools/icon.h) as OUTPUT_DIR/NxN/moxa-demo.png at
// every hicolor size, the layout of share/icons/hicolor/NxN/apps/, and the
// same images as the Windows program's icon, OUTPUT_DIR/moxa-demo.ico.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "tools/icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_icon OUTPUT_DIR\n";
    return 2;
  }
  try {
    std::vector<moxa::tools::IconImage> images;
    for (const int size : moxa::tools::IconSizes()) {
      const std::string folder = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size);
      std::filesystem::create_directories(folder);
      const moxa::tools::Image icon = moxa::tools::MakeIcon(size);
      images.push_back({size, moxa::platform::EncodePng(icon.pixels, size, size, moxa::platform::kMaxPngLevel)});
      moxa::platform::WriteFileBytes(folder + "/moxa-demo.png", images.back().Png);
    }
    moxa::platform::WriteFileBytes(std::string(argv[1]) + "/moxa-demo.ico", moxa::tools::IcoFile(images));
  } catch (const std::exception& e) {
    std::cerr << "make_icon: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
