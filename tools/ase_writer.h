#pragma once
// 3D Studio ASCII scene export (.ase) text for the demo's model reader: one
// material, then one *GEOMOBJECT per object with *NODE_TM, *MESH (vertex and
// face lists, optional texture vertices and faces, *MESH_NORMALS with a face
// normal and three corner normals per face) and the object properties.
//
// Positions are given in the object's own frame; the writer places them in
// world space by the node transform (identity rotation, translation by the
// object's pivot), as the format stores them, so a reader that applies the
// inverse transform gets the local positions back. Normals need no change
// under a translation. Numbers are written in plain decimal notation with four
// decimals (the reader knows no exponents).
#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace moxa::tools {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct AseFace {
  int a = 0, b = 0, c = 0;  // vertex numbers, counter-clockwise seen from outside
  int smoothing = 1;
  int material = 0;
};

struct AseMesh {
  std::vector<Vec3> vertices;
  std::vector<AseFace> faces;
  std::vector<Vec3> face_normals;                 // one per face
  std::vector<std::array<Vec3, 3>> corner_normals;  // one triple per face, corners a, b, c
  std::vector<Vec3> texture_vertices;             // (u, v, w); empty: no texture lists
  std::vector<std::array<int, 3>> texture_faces;  // one per face when texture vertices exist
};

struct AseObject {
  std::string name;
  Vec3 pivot;  // the node transform's translation (*TM_ROW3, *TM_POS)
  AseMesh mesh;
};

// Throws std::invalid_argument when the mesh is inconsistent (a face naming a
// vertex that does not exist, normals or texture faces not one per face).
void WriteAse(std::ostream& out, const std::vector<AseObject>& objects);

// WriteAse into a file; throws std::runtime_error when it cannot be written.
void WriteAseFile(const char* path, const std::vector<AseObject>& objects);

// Face normal from the corner positions (a, b, c counter-clockwise gives the
// normal pointing towards the viewer who sees them so); unit length, or zero
// for a degenerate face.
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c);

}  // namespace moxa::tools
