// Writes the show's sync script "sync.vrb" into the folder given as the only
// argument.
#include <fstream>
#include <iostream>
#include <string>

#include "tools/sync_script.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sync_script OUTPUT_DIR\n";
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/sync.vrb";
  std::ofstream file(path, std::ios::trunc);
  if (file) moxa::tools::WriteSyncScript(file, moxa::tools::MakeShowScript());
  file.close();
  if (!file) {
    std::cerr << "make_sync_script: Cannot write file " << path << "\n";
    return 1;
  }
  return 0;
}
