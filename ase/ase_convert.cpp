/*
 * Turns a parsed ASE mesh into a primitive to draw, with either three vertices per face or shared
 * vertices behind an index list. The GeomToPrimitive overloads are the way in from a scene: one
 * looks the object up by name, the other checks that its first mesh has both arrays declared and
 * picks the layout. Either layout first chooses its vertex fields, then sets the counts, and only
 * then writes values into the numbered slots. Corner numbers come from the file as written, so
 * each face is tested against the declared counts before its corners index an array.
 */
#include "ase/ase_convert.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/error.h"

namespace moxa::ase {

using gr::TgrPrimitive;

namespace {

constexpr std::size_t kTracedVertices = 101;

std::array<int32_t, 3> Corners(const TASE_Face& face) { return {face.A, face.B, face.C}; }

// One bad corner fails the whole face: with a count of 8, corners 0 to 7 pass while -1 or 8 do
// not.
bool CornersBelow(const std::array<int32_t, 3>& corners, std::size_t count) {
  for (int32_t c : corners) {
    if (c < 0 || static_cast<std::size_t>(c) >= count) return false;
  }
  return true;
}

// The face number itself must already be below FaceCount. Because VertexCount leaves out the spare
// entry, a corner equal to the count is refused although the array has a slot there.
bool FaceIsValid(const TASE_Mesh& mesh, std::size_t face) {
  return CornersBelow(Corners(mesh.FaceList[face]), mesh.VertexCount());
}

// Texture set `set` of the per-face vertices 3i .. 3i + 2 from mapping
// channel `set`, when that face's texture face names existing texture vertices.
void CopyFaceTexCoords(const TASE_Mesh& mesh, int set, std::size_t face, TgrPrimitive& primitive) {
  // Texture faces have a count of their own, so a channel may list fewer than the mesh has faces,
  // or none.
  if (face >= mesh.TFaceCount(set)) return;
  const std::array<int32_t, 3> corners = Corners(mesh.TFaces[set][face]);
  if (!CornersBelow(corners, mesh.TVertexCount(set))) return;
  for (int k = 0; k < 3; ++k) {
    const TVector3f& uvw = mesh.TVertices[set][static_cast<std::size_t>(corners[k])];
    // Only u and v are handed on; w is dropped. Face 2 fills vertices 6, 7 and 8.
    primitive.SetTexCoord(set, static_cast<int32_t>(3 * face + k), uvw.x, uvw.y);
  }
}

void CopyFace(const TASE_Mesh& mesh, std::size_t face, bool normals, const std::array<bool, 2>& texSets,
              TgrPrimitive& primitive) {
  // The skipped face still keeps its three slots, so later faces stay at 3i and match their
  // normals and texture faces by number.
  if (!FaceIsValid(mesh, face)) return;
  const std::array<int32_t, 3> corners = Corners(mesh.FaceList[face]);
  for (int k = 0; k < 3; ++k) {
    const auto n = static_cast<int32_t>(3 * face + k);
    primitive.SetVertex(n, mesh.Vertices[static_cast<std::size_t>(corners[k])]);
    // Normals was sized from the face count known when its block was read, so it can be shorter
    // than the face list. The normal is taken by corner position; VertexIndex is not consulted
    // here.
    if (normals && face < mesh.Normals.size()) primitive.SetNormal(n, mesh.Normals[face].VertexNormal[k]);
  }
  for (int set = 0; set < 2; ++set) {
    if (texSets[set]) CopyFaceTexCoords(mesh, set, face, primitive);
  }
}

// Entry by entry and corner by corner, so that the last match wins; vertices
// no entry names keep (0, 0, 0).
void CopyVertexNormals(const TASE_Mesh& mesh, TgrPrimitive& primitive) {
  const std::size_t count = mesh.VertexCount();
  for (const TASE_FaceNormals& entry : mesh.Normals) {
    for (int k = 0; k < 3; ++k) {
      const int32_t v = entry.VertexIndex[k];
      if (v >= 0 && static_cast<std::size_t>(v) < count) primitive.SetNormal(v, entry.VertexNormal[k]);
    }
  }
}

// Reads three consecutive floats from v. A float takes at most 21 characters in this format, so
// the short labels used here fit the buffer with room to spare.
std::string VectorText(const char* label, const float* v) {
  char text[128];
  std::snprintf(text, sizeof text, "%s%.15g, %.15g, %.15g", label, static_cast<double>(v[0]),
                static_cast<double>(v[1]), static_cast<double>(v[2]));
  return text;
}

void TraceVertices(TgrPrimitive& primitive) {
  // A mesh of 8 vertices traces 8 pairs of lines; one of 5000 stops after vertex 100.
  const std::size_t traced = std::min<std::size_t>(kTracedVertices, static_cast<std::size_t>(primitive.VertexCount));
  for (std::size_t i = 0; i < traced; ++i) {
    platform::DebugOutput(VectorText("V: ", primitive.VertexAt(static_cast<int32_t>(i))));
    platform::DebugOutput(VectorText("N: ", primitive.NormalAt(static_cast<int32_t>(i))));
  }
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Without a file name the phrase vanishes, so messages can append the result unconditionally.
std::string InFile(std::string_view fileName) {
  return fileName.empty() ? std::string() : " in " + std::string(fileName);
}

}  // namespace

std::unique_ptr<TgrPrimitive> MeshToPrimitive(const TASE_Mesh& mesh) {
  auto primitive = std::make_unique<TgrPrimitive>();
  primitive->UsePositions3();
  primitive->UseTriangles();
  const bool normals = mesh.Normals.size() >= 2;
  if (normals) primitive->UseNormals();
  // Of the mapping channels only the first two are carried over, each only if it declares at least
  // one texture vertex.
  const std::array<bool, 2> texSets = {mesh.TVertexCount(0) >= 1, mesh.TVertexCount(1) >= 1};
  if (texSets[0]) primitive->UseTexCoords0();
  if (texSets[1]) primitive->UseTexCoords1();
  primitive->TimeValue = mesh.TimeValue;
  const std::size_t faces = mesh.FaceCount();
  // Invalid faces are counted too: 4 faces give 12 vertices whatever their corners name.
  primitive->SetVertexCount(static_cast<int32_t>(3 * faces));
  for (std::size_t i = 0; i < faces; ++i) CopyFace(mesh, i, normals, texSets, *primitive);
  return primitive;
}

std::unique_ptr<TgrPrimitive> MeshToIndexedPrimitive(const TASE_Mesh& mesh) {
  auto primitive = std::make_unique<TgrPrimitive>();
  primitive->UsePositions3();
  primitive->UseNormals();
  if (mesh.TVertexCount(0) >= 1) primitive->UseTexCoords0();

  // Valid corners are gathered first because the index count is known only after the bad faces
  // have been left out.
  std::vector<int32_t> indices;
  for (std::size_t i = 0; i < mesh.FaceCount(); ++i) {
    if (!FaceIsValid(mesh, i)) continue;
    for (int32_t c : Corners(mesh.FaceList[i])) indices.push_back(c);
  }
  const std::size_t vertices = mesh.VertexCount();
  primitive->SetVertexCount(static_cast<int32_t>(vertices));
  primitive->SetIndexCount(static_cast<int32_t>(indices.size()));
  primitive->SetFaceCount(1);

  for (std::size_t i = 0; i < vertices; ++i) primitive->SetVertex(static_cast<int32_t>(i), mesh.Vertices[i]);
  for (std::size_t i = 0; i < indices.size(); ++i) primitive->Indices[i] = indices[i];
  CopyVertexNormals(mesh, *primitive);
  TraceVertices(*primitive);

  primitive->Faces[0].Kind = 0;
  // The run's length is in indices, not triangles: 12 valid faces give 36.
  primitive->Faces[0].Count = static_cast<int32_t>(indices.size());
  primitive->Faces[0].First = 0;
  primitive->ChoosePaint();
  return primitive;
}

std::unique_ptr<TgrPrimitive> GeomToPrimitive(const TASE_Geom* geom, bool indexed, std::string_view fileName) {
  if (geom == nullptr) throw platform::Error("Object not found" + InFile(fileName));
  const std::string object = "Object " + Quoted(geom->Name) + InFile(fileName);
  if (geom->Meshes.empty()) throw platform::Error(object + " has no mesh");
  // For an animated object this is the first mesh of the animation, since the reader drops the
  // meshes read before it.
  const TASE_Mesh& mesh = *geom->Meshes.front();
  // Empty means that no count was accepted. A declared count of 0 still leaves the spare entry, so
  // it passes and yields an empty primitive.
  if (mesh.Vertices.empty() || mesh.FaceList.empty()) {
    // A count that was there but refused is the real cause: say that one.
    if (!mesh.CountRefusal.empty()) throw platform::Error(object + " has no usable mesh: " + mesh.CountRefusal);
    throw platform::Error(object + " has a mesh without *MESH_NUMVERTEX or *MESH_NUMFACES");
  }
  return indexed ? MeshToIndexedPrimitive(mesh) : MeshToPrimitive(mesh);
}

std::unique_ptr<TgrPrimitive> GeomToPrimitive(const TASE_Tokenizer& reader, std::string_view objectName,
                                              bool indexed) {
  // The lookup is done here because the overload that receives a null object no longer knows which
  // name was asked for.
  const TASE_Geom* geom = reader.FindObject(objectName);
  if (geom == nullptr) {
    throw platform::Error("Object " + Quoted(objectName) + " not found" + InFile(reader.FileName()));
  }
  return GeomToPrimitive(geom, indexed, reader.FileName());
}

}  // namespace moxa::ase
