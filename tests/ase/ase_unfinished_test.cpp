// A model file that ends inside an open block (a save caught half-written) is
// read as far as it goes, and says which block it ends in.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ase/ase_reader.h"
#include "tests/ase/ase_test_support.h"

namespace moxa::ase {
namespace {

using testing::GeomWithMesh;
using testing::ReadAse;

// Binary mode keeps each byte, so cuts by offset and line numbers do not shift. A file that cannot
// be opened gives an empty string, not an error; the size check in the first test catches that.
std::string DataFile(const std::string& name) {
  std::ifstream file(std::string(MOXA_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(AseUnfinished, SaysTheOutermostOpenBlockAndItsLine) {
  const std::string logo = DataFile("Creds.ase");
  // On a shorter file substr(0, 30000) would return the whole text, and the first two cases would
  // expect different answers for the same input.
  ASSERT_GT(logo.size(), 30000u);
  struct Case {
    const char* name;
    std::string text;
    const char* unfinished;
  };
  const Case cases[] = {
      {"the logo cut at 30,000 bytes", logo.substr(0, 30000), "ends inside the *GEOMOBJECT block opened on line 31"},
      {"the whole logo", logo, ""},
      {"cut inside the materials", logo.substr(0, logo.find("*MATERIAL_CLASS")),
       "ends inside the *MATERIAL_LIST block opened on line 12"},
      {"an unknown block left open", "*SCENE {\n*SCENE_FIRSTFRAME 0\n", "ends inside the *SCENE block opened on line 1"},
      {"the last brace missing", GeomWithMesh("Box", "").substr(0, GeomWithMesh("Box", "").size() - 2),
       "ends inside the *GEOMOBJECT block opened on line 1"},
      {"a stray brace ends the file early, closed", "*GEOMOBJECT { }\n}\n*GEOMOBJECT {", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAse(c.text)->Unfinished(), c.unfinished);
  }
}

TEST(AseUnfinished, LoadFromFileWarnsOnceForAnUnfinishedModel) {
  const std::string cut = ::testing::TempDir() + "moxa_unfinished_cut.ase";
  const std::string whole = ::testing::TempDir() + "moxa_unfinished_whole.ase";
  // Thirty characters end right after the x of Box (14 for the first line, 16 of the second), so
  // even the name's closing quote is lost. The temporary stream closes the file before it is
  // loaded.
  std::ofstream(cut, std::ios::binary) << GeomWithMesh("Box", "\t\t*MESH_NUMVERTEX 1\n").substr(0, 30);
  std::ofstream(whole, std::ios::binary) << GeomWithMesh("Box", "\t\t*MESH_NUMVERTEX 1\n");
  std::vector<std::string> warnings;
  const TModelWarningSink old = SetModelWarningSink([&](const std::string& w) { warnings.push_back(w); });
  const auto cutModel = TASE_Tokenizer::LoadFromFile(cut);
  const auto wholeModel = TASE_Tokenizer::LoadFromFile(whole);
  // The lambda writes to a local vector, so the old sink goes back before the ASSERT below, which
  // can leave the test early.
  SetModelWarningSink(old);
  std::remove(cut.c_str());
  std::remove(whole.c_str());
  EXPECT_EQ(warnings, (std::vector<std::string>{cut + ": ends inside the *GEOMOBJECT block opened on line 1"}));
  ASSERT_EQ(cutModel->Objects().size(), 1u) << "the model is still read as far as it goes";
  EXPECT_EQ(cutModel->Objects()[0]->Name, "Box");
}

}  // namespace
}  // namespace moxa::ase
