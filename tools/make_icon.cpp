// Writes the program's icon (tools/icon.h) as OUTPUT_DIR/NxN/moxa-demo.png at
// every hicolor size, the layout of share/icons/hicolor/NxN/apps/.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/png_writer.h"
#include "tools/icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_icon OUTPUT_DIR\n";
    return 2;
  }
  try {
    for (const int size : moxa::tools::IconSizes()) {
      const std::string folder = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size);
      std::filesystem::create_directories(folder);
      const moxa::tools::Image icon = moxa::tools::MakeIcon(size);
      moxa::platform::WritePngFile(folder + "/moxa-demo.png", icon.pixels, size, size, moxa::platform::kMaxPngLevel);
    }
  } catch (const std::exception& e) {
    std::cerr << "make_icon: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
