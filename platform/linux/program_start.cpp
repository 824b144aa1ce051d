/*
 * Returns the arguments without the program name, or none when argc is 0.
 */
#include "platform/program_start.h"

namespace moxa::platform {

std::vector<std::string> StartProgram(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace moxa::platform
