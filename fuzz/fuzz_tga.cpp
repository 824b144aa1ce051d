// libFuzzer harness: a TGA picture through the texture map's load (reading,
// conversion, scaling to texture size), then Prepare and Action, with the
// do-nothing OpenGL reading every byte a driver would. The first input byte
// picks the requested texture size (the picture's own, or a forced one), as
// the effects ask for both.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/null_gl.h"
#include "gr/texmap.h"
#include "gr/tree.h"
#include "platform/debug.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  moxa::platform::SetDebugSink([](std::string_view) {});
  moxa::fuzz::InstallNullGL();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const int kSizes[][2] = {{0, 0}, {0, 0}, {256, 256}, {64, 32}, {1, 1}, {300, 0}};
  const int* forced = kSizes[data[0] % (sizeof kSizes / sizeof kSizes[0])];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  auto map = moxa::gr::Create<moxa::gr::TgrTexMap2d>();
  map->SetLinear((data[0] & 0x40) != 0);
  map->SetTiled((data[0] & 0x80) != 0);
  if (map->LoadFromStream(in, forced[0], forced[1], "fuzz.tga")) {
    map->Prepare();
    map->Action();
  } else {
    // A map that holds no picture must not touch picture memory either.
    map->Action();
  }
  return 0;
}
