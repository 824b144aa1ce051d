// Hostile and damaged model files: each is read, looked up ("Frobb") and
// converted both ways (with smooth normals on the indexed form) in a child
// process whose peak memory is measured; the outcome must be as the table
// says and the peak within max(64 MiB, 64 x the file's size).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "ase/ase_convert.h"
#include "ase/ase_reader.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "tests/ase/ase_fixture.h"
#include "tests/ase/ase_test_support.h"
#include "tests/support/memory_probe.h"

namespace moxa::ase {
namespace {

using testing::GeomWithMesh;

// Reserving the full length first lets the multi-megabyte inputs grow without reallocation; zero
// times gives an empty string.
std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The returned text shows how far a model got. Reading happens outside the try, so a refusal there
// leaves this function as an exception, and the table expects it as "error: ...". A refusal during
// conversion is caught and added after the object count, as in "objects=1 conversion: ...".
std::string ReadAndConvert(const std::string& bytes) {
  // Debug lines are dropped rather than collected, so a model that causes many of them does not
  // add stored text to the measured peak.
  platform::SetDebugSink([](std::string_view) {});
  std::istringstream in(bytes);
  // This name is the prefix of the messages in the table, such as "Creds.ase:4:", so changing it
  // means changing the expected outcomes too.
  const TASE_Tokenizer reader(in, "Creds.ase");
  std::string outcome = "objects=" + std::to_string(reader.Objects().size());
  try {
    auto perFace = GeomToPrimitive(reader, "Frobb", false);
    auto indexed = GeomToPrimitive(reader, "Frobb", true);
    indexed->SmoothNormals();
    // The counts are added only after both conversions and the smoothing have succeeded, so a
    // throw in any of them leaves no partial counts in the outcome.
    outcome += " per-face vertices=" + std::to_string(perFace->VertexCount) +
               " indexed vertices=" + std::to_string(indexed->VertexCount) +
               " indices=" + std::to_string(indexed->IndexCount);
  } catch (const platform::Error& e) {
    outcome += std::string(" conversion: ") + e.what();
  }
  return outcome;
}

// Equal, where "<n>" in `expected` stands for a run of digits in `actual`.
bool SameOutcome(const std::string& expected, const std::string& actual) {
  const size_t hole = expected.find("<n>");
  if (hole == std::string::npos) return expected == actual;
  // If actual is shorter than the part before the hole, compare gives a nonzero result, so the
  // digit scan never starts past its end.
  if (actual.compare(0, hole, expected, 0, hole) != 0) return false;
  size_t at = hole;
  while (at < actual.size() && actual[at] >= '0' && actual[at] <= '9') ++at;
  // At least one digit is required, and 3 is the length of "<n>". With expected "file of <n>
  // bytes" and actual "file of 89 bytes", the hole is at 8, the scan stops at 10, and " bytes" is
  // compared with " bytes".
  return at > hole && actual.substr(at) == expected.substr(hole + 3);
}

struct HostileModel {
  // Also becomes the last part of the test's name, so it must be unique and hold only characters
  // that GoogleTest accepts there, which excludes spaces and hyphens.
  const char* name;
  // Made when the case runs, so big inputs cost nothing to the other cases.
  std::function<std::string()> bytes;
  std::string outcome;
};

class HostileAseModel : public ::testing::TestWithParam<HostileModel> {};

TEST_P(HostileAseModel, EndsAsExpectedWithinTheMemoryBound) {
  const HostileModel& c = GetParam();
  // Built outside the measured call, so only reading and converting run inside it.
  const std::string bytes = c.bytes();
  const moxa::testing::MeasuredRun run = moxa::testing::RunMeasured([&] { return ReadAndConvert(bytes); });
  ASSERT_TRUE(run.Ended) << run.Outcome;
  EXPECT_TRUE(SameOutcome(c.outcome, run.Outcome)) << run.Outcome;
  // A negative growth would pass the upper bound below without proving anything, so it ends the
  // test first.
  ASSERT_GE(run.PeakGrowth, 0) << "peak memory could not be measured";
  // The two limits meet at 1 MiB: the tiny files share the 64 MiB floor, while the 10,500,035-byte
  // file of mesh blocks gets about 641 MiB.
  EXPECT_LE(run.PeakGrowth, moxa::testing::MemoryCeiling(bytes.size()))
      << "file of " << bytes.size() << " bytes, " << run.Seconds << " s";
}

// Two triangles share the edge from 0 to 2, hence 6 per-face vertices but 4 indexed ones. The
// table cuts this text by offset, so its first two lines must keep their length: substr(34) skips
// both counts and starts at the newline after the second.
const std::string kSquare =
    "*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n"
    "*MESH_VERTEX 2 1 1 0\n*MESH_VERTEX 3 0 1 0\n}\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n"
    "*MESH_FACE 1: A: 0 B: 2 C: 3\n}\n";

// Cuts count from the start of the GeomWithMesh text, whose first three lines take 43 characters
// here. Cutting at 60 keeps "*MESH_NUMVERTEX 4" and loses the face count; cutting at 120 keeps the
// first vertex line and one character more. Byte counts in the messages are exact, so editing an
// input changes its expected text. Inputs with zero bytes pass an explicit length, as the string
// would otherwise end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileAseModel,
    ::testing::Values(
        HostileModel{"Square", [] { return std::string(GeomWithMesh("Frobb", kSquare)); },
                     "objects=1 per-face vertices=6 indexed vertices=4 indices=6"},
        // 1.5 million empty mesh blocks of 7 bytes each: the blocks' records
        // count against the budget.
        HostileModel{"MillionsOfEmptyMeshBlocks", [] { return std::string("*GEOMOBJECT {\n*NODE_NAME \"Frobb\"\n" + Repeated("*MESH{}", 1500000) + "}\n"); },
                     "error: Creds.ase:3: too many blocks: this *MESH block would take the model past 128 MiB, "
                     "the most a file of 10500035 bytes may take"},
        HostileModel{"FacesFarBeyondTheFile", [] { return std::string(GeomWithMesh("Frobb", "*MESH_NUMVERTEX 1 *MESH_NUMFACES 4194302\n")); },
                     "objects=1 conversion: Object \"Frobb\" in Creds.ase has no usable mesh: Creds.ase:4: "
                     "*MESH_NUMFACES 4194302 refused: a file of 89 bytes cannot list that many faces"},
        HostileModel{"ThreeMillionFaces", [] { return std::string(GeomWithMesh("Frobb", "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 3000000\n*MESH_FACE_LIST {\n"
                                           "*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n")); },
                     "objects=1 conversion: Object \"Frobb\" in Creds.ase has no usable mesh: Creds.ase:5: "
                     "*MESH_NUMFACES 3000000 refused: a file of 138 bytes cannot list that many faces"},
        HostileModel{"VertexCountPastTheFile", [] { return std::string(GeomWithMesh("Frobb", "*MESH_NUMVERTEX 2000000000\n*MESH_NUMFACES 1\n")); },
                     "objects=1 conversion: Object \"Frobb\" in Creds.ase has no usable mesh: Creds.ase:4: "
                     "*MESH_NUMVERTEX 2000000000 refused: a file of 92 bytes cannot list that many vertices"},
        // Counts the file can just list are taken (every entry left 0 but the square's).
        HostileModel{"CountsTheFileCanJustHold", [] { return std::string(GeomWithMesh("Frobb", "*MESH_NUMVERTEX 60000\n*MESH_NUMFACES 60000\n" + kSquare.substr(34)) +
                         std::string(900000, ' ')); },
                     "objects=1 per-face vertices=180000 indexed vertices=60000 indices=180000"},
        // Cut after the first vertex: the rest stays 0, as unlisted entries do.
        HostileModel{"CutOffInsideTheVertexList", [] { return std::string(GeomWithMesh("Frobb", kSquare).substr(0, 120)); },
                     "objects=1 per-face vertices=6 indexed vertices=4 indices=6"},
        HostileModel{"CutOffBeforeTheCounts", [] { return std::string(GeomWithMesh("Frobb", kSquare).substr(0, 60)); },
                     "objects=1 conversion: Object \"Frobb\" in Creds.ase has a mesh without *MESH_NUMVERTEX or "
                     "*MESH_NUMFACES"},
        HostileModel{"Utf16Text", [] { return std::string(std::string("\xff\xfe*\0G\0E\0O\0M\0O\0B\0J\0E\0C\0T\0 \0{\0", 28)); },
                     "error: Creds.ase:1: not a byte-oriented text file: it looks like UTF-16 text; save it as 8-bit "
                     "text (ASCII or Latin-1)"},
        HostileModel{"BinaryData", [] { return std::string(std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16)); },
                     "error: Creds.ase:1: not a text file: it holds a zero byte, as binary data does"},
        HostileModel{"OverlongName", [] { return std::string("*GEOMOBJECT {\n*NODE_NAME \"" + std::string(4000, 'F') + "\"\n}\n"); },
                     "error: Creds.ase:2: Range check error"},
        HostileModel{"ManyMaterialBlocks", [] { return std::string("*MATERIAL_LIST {\n" + Repeated("*MATERIAL 0 { *MAP_DIFFUSE { } }\n", 200000) + "}\n"); },
                     "objects=0 conversion: Object \"Frobb\" not found in Creds.ase"}),
    [](const ::testing::TestParamInfo<HostileModel>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace moxa::ase
