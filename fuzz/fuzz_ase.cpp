// libFuzzer harness: the ASE reader, then for every object both conversions,
// the normal computations and one drawing of each primitive through the
// do-nothing OpenGL (which reads what a driver would read).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "ase/ase_convert.h"
#include "ase/ase_reader.h"
#include "fuzz/null_gl.h"
#include "gr/primitive.h"
#include "platform/debug.h"
#include "platform/error.h"

namespace {

void ConvertAndDraw(const moxa::ase::TASE_Geom& geom) {
  for (const bool indexed : {false, true}) {
    try {
      auto primitive = moxa::ase::GeomToPrimitive(&geom, indexed, "Creds.ase");
      primitive->ComputeNormals();
      primitive->FlatIndexedNormals();
      primitive->Action();
      primitive->ChoosePaint();
      primitive->Action();
    } catch (const moxa::platform::Error&) {
      // Refused: start-up would end with the message.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  moxa::platform::SetDebugSink([](std::string_view) {});
  moxa::fuzz::InstallNullGL();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const moxa::ase::TASE_Tokenizer reader(in, "Creds.ase");
    std::size_t converted = 0;
    for (const auto& object : reader.Objects()) {
      if (++converted > 16) break;
      ConvertAndDraw(*object);
    }
    (void)reader.FindObject("Frobb");
  } catch (const moxa::platform::Error&) {
    // Refused input: start-up would end with this message.
  }
  return 0;
}
