#pragma once
// Helpers shared by the ASE tests: reading inline text and recording the
// debug channel while a test runs.
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ase/ase_reader.h"
#include "platform/debug.h"

namespace moxa::ase::testing {

inline std::unique_ptr<TASE_Tokenizer> ReadAse(const std::string& text) {
  std::istringstream in(text);
  return std::make_unique<TASE_Tokenizer>(in, "test.ase");
}

// Records every debug line for its lifetime, then puts the old sink back.
class DebugCapture {
 public:
  DebugCapture()
      : old_(platform::SetDebugSink([this](std::string_view line) { lines.emplace_back(line); })) {}
  ~DebugCapture() { platform::SetDebugSink(std::move(old_)); }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  std::vector<std::string> lines;

 private:
  platform::DebugSink old_;
};

// One geometry object around a mesh body; the node transform comes first.
inline std::string GeomWithMesh(const std::string& name, const std::string& meshBody,
                                const std::string& nodeTm = "") {
  return "*GEOMOBJECT {\n\t*NODE_NAME \"" + name + "\"\n" + nodeTm + "\t*MESH {\n" + meshBody + "\t}\n}\n";
}

}  // namespace moxa::ase::testing
