// Model reading speed: a generated ASE file of about 10 MB (a dense grid mesh
// with per-corner normals and texture coordinates), read from memory.
// Targets on the development machine: reading at 50 MB/s or more, the
// indexed conversion of its mesh in under 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "ase/ase_convert.h"
#include "ase/ase_reader.h"
#include "platform/debug.h"

namespace {

// Fills in one piece of text from up to four numbers. All arrive as doubles, so whole numbers are
// written with %.0f, and a format with fewer fields ignores the rest. A piece must stay below 160
// characters, because n is the full length even when the text is cut.
void Append(std::string& out, const char* format, double a, double b, double c, double d) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, format, a, b, c, d);
  out.append(line, static_cast<std::size_t>(n));
}

// A side x side grid of vertices on a wavy surface, two faces per cell.
std::string GenerateGrid(int side) {
  // A side of 16 gives 15 cells per row, 256 vertices and 450 faces.
  const int cells = side - 1;
  const int vertices = side * side;
  const int faces = 2 * cells * cells;
  // The node transform is the identity, so the reader's inverse leaves the vertices as they are
  // written here.
  std::string out = "*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n\t*NODE_NAME \"grid\"\n\t*NODE_TM {\n"
                    "\t\t*NODE_NAME \"grid\"\n\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\n\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\n"
                    "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\n\t\t*TM_ROW3 0.0000\t0.0000\t0.0000\n\t}\n\t*MESH {\n"
                    "\t\t*TIMEVALUE 0\n";
  Append(out, "\t\t*MESH_NUMVERTEX %.0f\n\t\t*MESH_NUMFACES %.0f\n\t\t*MESH_VERTEX_LIST {\n", vertices, faces, 0, 0);
  auto height = [side](int x, int y) { return 4.0 * std::sin(x * 0.3) * std::cos(y * 0.2) + 0 * side; };
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      Append(out, "\t\t\t*MESH_VERTEX %5.0f\t%.4f\t%.4f\t%.4f\n", y * side + x, x * 1.5, y * 1.5, height(x, y));
  out += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
  // Faces 2c and 2c + 1 are the two halves of cell c, split along the diagonal from v to v + side
  // + 1. With side 16, face 31 is the second half of cell 15, the first cell of row 1: v is 16 and
  // the corners are 16, 33 and 32.
  auto corners = [side, cells](int f, int k) {
    const int cell = f / 2, x = cell % cells, y = cell / cells, v = y * side + x;
    const int quad[2][3] = {{v, v + 1, v + side + 1}, {v, v + side + 1, v + side}};
    return quad[f % 2][k];
  };
  for (int f = 0; f < faces; ++f) {
    // Split in two because the line holds five numbers and Append takes four. The material number
    // cycles through 0, 1 and 2.
    Append(out, "\t\t\t*MESH_FACE %5.0f:    A: %5.0f B: %5.0f", f, corners(f, 0), corners(f, 1), 0);
    Append(out, " C: %5.0f AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID %.0f\n", corners(f, 2), f % 3,
           0, 0);
  }
  // One texture vertex per grid vertex, running from 0 to 1 across the grid, so the texture faces
  // below can reuse the corner numbers of the mesh faces.
  Append(out, "\t\t}\n\t\t*MESH_NUMTVERTEX %.0f\n\t\t*MESH_TVERTLIST {\n", vertices, 0, 0, 0);
  for (int v = 0; v < vertices; ++v)
    Append(out, "\t\t\t*MESH_TVERT %.0f\t%.4f\t%.4f\t%.4f\n", v, (v % side) / double(cells), (v / side) / double(cells),
           0);
  Append(out, "\t\t}\n\t\t*MESH_NUMTVFACES %.0f\n\t\t*MESH_TFACELIST {\n", faces, 0, 0, 0);
  for (int f = 0; f < faces; ++f)
    Append(out, "\t\t\t*MESH_TFACE %.0f\t%.0f\t%.0f\t%.0f\n", f, corners(f, 0), corners(f, 1), corners(f, 2));
  out += "\t\t}\n\t\t*MESH_NORMALS {\n";
  // Each face normal is followed by the normals of its three corners, in corner order. A corner's
  // normal depends on its vertex number alone, so faces that meet at a vertex agree on it: vertex
  // 16 gets 0.2, -0.1, 0.9.
  for (int f = 0; f < faces; ++f) {
    Append(out, "\t\t\t*MESH_FACENORMAL %.0f\t%.4f\t%.4f\t%.4f\n", f, 0.0, 0.0, 1.0);
    for (int k = 0; k < 3; ++k) {
      const int v = corners(f, k);
      Append(out, "\t\t\t\t*MESH_VERTEXNORMAL %.0f\t%.4f\t%.4f\t%.4f\n", v, 0.1 * (v % 7), -0.1 * (v % 5), 0.9);
    }
  }
  out += "\t\t}\n\t}\n\t*PROP_MOTIONBLUR 0\n\t*PROP_CASTSHADOW 1\n\t*PROP_RECVSHADOW 1\n}\n";
  return out;
}

// Grows the grid by 8 vertices a side until the text reaches 10,000,000 bytes. The text is made on
// the first call and then shared, so the benchmarks call this before their timed loops.
const std::string& TenMegabyteModel() {
  static const std::string text = [] {
    int side = 16;
    while (GenerateGrid(side).size() < 10'000'000) side += 8;
    return GenerateGrid(side);
  }();
  return text;
}

void BM_ReadAse(benchmark::State& state) {
  const std::string& text = TenMegabyteModel();
  for (auto _ : state) {
    // A fresh stream for each pass, as the reader consumes it; the time therefore includes copying
    // the text into the stream.
    std::istringstream in(text);
    moxa::ase::TASE_Tokenizer reader(in, "grid.ase");
    benchmark::DoNotOptimize(reader.Objects().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadAse)->Unit(benchmark::kMillisecond);

// Reads the model once before the loop, so only the conversion is timed. The mesh belongs to the
// reader, which has to live as long as the loop.
void BM_ConvertIndexed(benchmark::State& state) {
  std::istringstream in(TenMegabyteModel());
  const moxa::ase::TASE_Tokenizer reader(in, "grid.ase");
  const moxa::ase::TASE_Mesh& mesh = *reader.Objects().at(0)->Meshes.at(0);
  // The trace goes to a sink that drops it, as in a run without --debug.
  const auto old = moxa::platform::SetDebugSink({});
  for (auto _ : state) {
    auto primitive = moxa::ase::MeshToIndexedPrimitive(mesh);
    benchmark::DoNotOptimize(primitive->Vertices.data());
  }
  moxa::platform::SetDebugSink(old);
  state.counters["vertices"] = static_cast<double>(mesh.VertexCount());
  state.counters["faces"] = static_cast<double>(mesh.FaceCount());
}
BENCHMARK(BM_ConvertIndexed)->Unit(benchmark::kMillisecond);

// Converts the same mesh as BM_ConvertIndexed, so that the two times can be compared.
void BM_ConvertPerFace(benchmark::State& state) {
  std::istringstream in(TenMegabyteModel());
  const moxa::ase::TASE_Tokenizer reader(in, "grid.ase");
  const moxa::ase::TASE_Mesh& mesh = *reader.Objects().at(0)->Meshes.at(0);
  for (auto _ : state) {
    auto primitive = moxa::ase::MeshToPrimitive(mesh);
    benchmark::DoNotOptimize(primitive->Vertices.data());
  }
}
BENCHMARK(BM_ConvertPerFace)->Unit(benchmark::kMillisecond);

}  // namespace

// Hostile input: 10.5 MB of empty "*MESH{}" blocks in one object. Target:
// about 1 s per 10 MB or less, the reader stopping at its memory budget.
void BM_RefuseMillionsOfEmptyMeshBlocks(benchmark::State& state) {
  static const std::string text = [] {
    std::string out = "*GEOMOBJECT {\n*NODE_NAME \"Frobb\"\n";
    // Seven bytes a block make 10,500,000 bytes. Sixteen times that is above kMaxArrayBytes, so
    // the budget is 134,217,728 bytes, or about 89 for each block.
    for (int i = 0; i < 1500000; ++i) out += "*MESH{}";
    return out + "}\n";
  }();
  moxa::platform::SetDebugSink([](std::string_view) {});
  for (auto _ : state) {
    std::istringstream in(text);
    // Running out of budget ends the read with an exception, which is an expected result here and
    // part of the time measured.
    try {
      moxa::ase::TASE_Tokenizer reader(in, "Creds.ase");
      benchmark::DoNotOptimize(reader.Objects().data());
    } catch (const std::exception&) {
    }
  }
  // Counts the whole text even when the reader gives up before its end.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RefuseMillionsOfEmptyMeshBlocks)->Unit(benchmark::kMillisecond);
