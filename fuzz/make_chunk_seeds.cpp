// Writes seed streams for the chunk harness: the first vertices of each of
// the tools' models as stored primitives (per face and indexed, with and
// without a chunk header), each file prefixed by the harness's flag byte.
//   make_chunk_seeds OUTPUT_FOLDER MODEL.ase...
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ase/ase_convert.h"
#include "ase/ase_reader.h"
#include "gr/primitive.h"
#include "platform/debug.h"
#include "platform/error.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_chunk_seeds OUTPUT_FOLDER MODEL.ase...\n";
    return 2;
  }
  moxa::platform::SetDebugSink([](std::string_view) {});
  const std::string folder = argv[1];
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    try {
      const auto reader = moxa::ase::TASE_Tokenizer::LoadFromFile(argv[i]);
      for (const auto& object : reader->Objects()) {
        for (const bool indexed : {false, true}) {
          auto primitive = moxa::ase::GeomToPrimitive(object.get(), indexed, argv[i]);
          // A few dozen vertices keep the seed small and fast to run.
          if (primitive->VertexCount > 48) primitive->SetVertexCount(48);
          for (const bool withChunk : {false, true}) {
            std::ostringstream stream;
            stream << static_cast<char>(withChunk ? 1 : 0);
            primitive->WriteToStream(stream, withChunk);
            std::ofstream(folder + "/model" + std::to_string(++written) + ".bin", std::ios::binary) << stream.str();
          }
        }
      }
    } catch (const moxa::platform::Error& e) {
      std::cerr << argv[i] << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cout << written << " seeds\n";
  return 0;
}
