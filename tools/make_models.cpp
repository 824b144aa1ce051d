// Writes the demo's three ASE models into the folder given as the only
// argument.
#include <exception>
#include <iostream>
#include <string>

#include "tools/ase_writer.h"
#include "tools/models.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_models OUTPUT_DIR\n";
    return 2;
  }
  using namespace moxa::tools;
  const std::string dir = argv[1];
  try {
    WriteAseFile((dir + "/torusknot.ase").c_str(), {MakeTorusKnot()});
    WriteAseFile((dir + "/Creds.ase").c_str(), {MakeLogo()});
    WriteAseFile((dir + "/cylinder.ase").c_str(), {MakeCylinder()});
  } catch (const std::exception& e) {
    std::cerr << "make_models: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
