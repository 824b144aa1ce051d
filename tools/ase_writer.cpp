/*
 * Turns meshes held in memory into an ASE text scene. WriteAseFile opens the file and hands the
 * stream to WriteAse, which checks the objects, writes one fixed header and then a block for each
 * object in the order given. The block writers append to that one stream and index the mesh's
 * parallel arrays without checks of their own, so they rely on CheckMesh having run first. Mesh
 * positions are relative to the object's pivot, which is added as they are written.
 */
#include "tools/ase_writer.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace moxa::tools {

namespace {

std::string Num(float v) {
  // The longest finite float has 39 digits before the point; with a sign, the point, four decimals
  // and the ending zero that makes 46 characters, so 48 hold it.
  char buffer[48];
  // Keep "-0.0000" out of the file; it reads the same but looks odd.
  if (std::fabs(v) < 0.00005f) v = 0.0f;
  std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(v));
  return buffer;
}

std::string Triple(const Vec3& v) { return Num(v.x) + "\t" + Num(v.y) + "\t" + Num(v.z); }

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Throws std::invalid_argument, with the object's name in front, at the first rule a mesh breaks.
// An empty mesh passes.
void CheckMesh(const AseObject& object) {
  const AseMesh& mesh = object.mesh;
  const int vertices = static_cast<int>(mesh.vertices.size());
  for (const AseFace& face : mesh.faces) {
    for (int v : {face.a, face.b, face.c}) {
      // With 4 vertices the valid indices are 0 to 3; 4 is refused.
      if (v < 0 || v >= vertices) throw std::invalid_argument(object.name + ": face names a missing vertex");
    }
  }
  // WriteNormals reads both arrays by face number, so a shorter one would be read past its end.
  if (mesh.face_normals.size() != mesh.faces.size() || mesh.corner_normals.size() != mesh.faces.size()) {
    throw std::invalid_argument(object.name + ": normals must be given per face");
  }
  // Texture coordinates are optional. Without them texture_faces is not looked at here, and
  // WriteTextureLists leaves it out by the same test; keep the two tests alike.
  if (mesh.texture_vertices.empty()) return;
  if (mesh.texture_faces.size() != mesh.faces.size()) {
    throw std::invalid_argument(object.name + ": texture faces must be given per face");
  }
  const int tvertices = static_cast<int>(mesh.texture_vertices.size());
  for (const auto& face : mesh.texture_faces) {
    for (int t : face) {
      if (t < 0 || t >= tvertices) throw std::invalid_argument(object.name + ": texture face names a missing vertex");
    }
  }
}

// The list holds a single material, number 0, which is the one WriteObject's MATERIAL_REF 0 points
// to.
void WriteHeader(std::ostream& out) {
  out << "*3DSMAX_ASCIIEXPORT\t200\n"
      << "*COMMENT \"made by moxa tools\"\n"
      << "*SCENE {\n\t*SCENE_FILENAME \"moxa.max\"\n\t*SCENE_FIRSTFRAME 0\n\t*SCENE_LASTFRAME 100\n"
      << "\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n"
      << "\t*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000\n"
      << "\t*SCENE_AMBIENT_STATIC 0.0000\t0.0000\t0.0000\n}\n"
      << "*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n"
      << "\t\t*MATERIAL_NAME \"Chrome\"\n\t\t*MATERIAL_CLASS \"Standard\"\n"
      << "\t\t*MATERIAL_AMBIENT 0.1000\t0.1000\t0.1000\n"
      << "\t\t*MATERIAL_DIFFUSE 0.8000\t0.8000\t0.8000\n"
      << "\t\t*MATERIAL_SPECULAR 0.9000\t0.9000\t0.9000\n"
      << "\t\t*MATERIAL_SHINE 0.2500\n\t\t*MATERIAL_SHINESTRENGTH 0.0500\n"
      << "\t\t*MATERIAL_TRANSPARENCY 0.0000\n\t\t*MATERIAL_WIRESIZE 1.0000\n"
      << "\t\t*MATERIAL_SHADING Blinn\n\t\t*MATERIAL_XP_FALLOFF 0.0000\n"
      << "\t\t*MATERIAL_SELFILLUM 0.0000\n\t\t*MATERIAL_FALLOFF In\n\t\t*MATERIAL_XP_TYPE Filter\n"
      << "\t}\n}\n";
}

// Rotation and scale are fixed at identity, so the pivot is the whole transform, given both as the
// matrix's last row and as the position.
void WriteNodeTm(std::ostream& out, const AseObject& object) {
  out << "\t*NODE_TM {\n\t\t*NODE_NAME \"" << object.name << "\"\n"
      << "\t\t*INHERIT_POS 0 0 0\n\t\t*INHERIT_ROT 0 0 0\n\t\t*INHERIT_SCL 0 0 0\n"
      << "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\n"
      << "\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\n"
      << "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\n"
      << "\t\t*TM_ROW3 " << Triple(object.pivot) << "\n"
      << "\t\t*TM_POS " << Triple(object.pivot) << "\n"
      << "\t\t*TM_ROTAXIS 0.0000\t0.0000\t0.0000\n\t\t*TM_ROTANGLE 0.0000\n"
      << "\t\t*TM_SCALE 1.0000\t1.0000\t1.0000\n"
      << "\t\t*TM_SCALEAXIS 0.0000\t0.0000\t0.0000\n\t\t*TM_SCALEAXISANG 0.0000\n\t}\n";
}

void WriteVerticesAndFaces(std::ostream& out, const AseObject& object) {
  const AseMesh& mesh = object.mesh;
  out << "\t\t*MESH_NUMVERTEX " << mesh.vertices.size() << "\n"
      << "\t\t*MESH_NUMFACES " << mesh.faces.size() << "\n"
      << "\t\t*MESH_VERTEX_LIST {\n";
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    // A vertex at (1, 0, 0) in an object with its pivot at (0, 0, 5) is written as 1, 0, 5.
    // Subtracting the node's TM_POS gives the local position back.
    out << "\t\t\t*MESH_VERTEX " << i << "\t" << Triple(Add(mesh.vertices[i], object.pivot)) << "\n";
  }
  out << "\t\t}\n\t\t*MESH_FACE_LIST {\n";
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    const AseFace& f = mesh.faces[i];
    out << "\t\t\t*MESH_FACE " << i << ":    A: " << f.a << " B: " << f.b << " C: " << f.c
        << " AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING " << f.smoothing
        << " \t*MESH_MTLID " << f.material << "\n";
  }
  out << "\t\t}\n";
}

void WriteTextureLists(std::ostream& out, const AseMesh& mesh) {
  if (mesh.texture_vertices.empty()) return;
  out << "\t\t*MESH_NUMTVERTEX " << mesh.texture_vertices.size() << "\n\t\t*MESH_TVERTLIST {\n";
  for (size_t i = 0; i < mesh.texture_vertices.size(); ++i) {
    out << "\t\t\t*MESH_TVERT " << i << "\t" << Triple(mesh.texture_vertices[i]) << "\n";
  }
  out << "\t\t}\n\t\t*MESH_NUMTVFACES " << mesh.texture_faces.size() << "\n\t\t*MESH_TFACELIST {\n";
  for (size_t i = 0; i < mesh.texture_faces.size(); ++i) {
    const auto& t = mesh.texture_faces[i];
    out << "\t\t\t*MESH_TFACE " << i << "\t" << t[0] << "\t" << t[1] << "\t" << t[2] << "\n";
  }
  out << "\t\t}\n";
}

void WriteNormals(std::ostream& out, const AseMesh& mesh) {
  out << "\t\t*MESH_NORMALS {\n";
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    const AseFace& f = mesh.faces[i];
    out << "\t\t\t*MESH_FACENORMAL " << i << "\t" << Triple(mesh.face_normals[i]) << "\n";
    // Corner normals are matched by place: entry k belongs to the face's a, b or c in that order.
    // A vertex shared by several faces is listed once under each, so it can have a different
    // normal in each and keep a hard edge.
    const int corners[3] = {f.a, f.b, f.c};
    for (int k = 0; k < 3; ++k) {
      out << "\t\t\t\t*MESH_VERTEXNORMAL " << corners[k] << "\t" << Triple(mesh.corner_normals[i][k]) << "\n";
    }
  }
  out << "\t\t}\n";
}

void WriteObject(std::ostream& out, const AseObject& object) {
  out << "*GEOMOBJECT {\n\t*NODE_NAME \"" << object.name << "\"\n";
  WriteNodeTm(out, object);
  out << "\t*MESH {\n\t\t*TIMEVALUE 0\n";
  WriteVerticesAndFaces(out, object);
  WriteTextureLists(out, object.mesh);
  WriteNormals(out, object.mesh);
  out << "\t}\n\t*PROP_MOTIONBLUR 0\n\t*PROP_CASTSHADOW 1\n\t*PROP_RECVSHADOW 1\n"
      << "\t*MATERIAL_REF 0\n}\n";
}

}  // namespace

// The cross product of the edges a to b and a to c, scaled to length 1. The order of the corners
// sets the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping the last two gives
// (0,0,-1).
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
  const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Corners that coincide or lie on one line have no normal; returning here avoids dividing by
  // zero.
  if (length <= 0.0f) return {};
  return {n.x / length, n.y / length, n.z / length};
}

void WriteAse(std::ostream& out, const std::vector<AseObject>& objects) {
  // A separate pass before any output, so a bad last object throws before the header or earlier
  // objects reach the stream.
  for (const AseObject& object : objects) CheckMesh(object);
  WriteHeader(out);
  for (const AseObject& object : objects) WriteObject(out, object);
}

void WriteAseFile(const char* path, const std::vector<AseObject>& objects) {
  std::ofstream file(path, std::ios::trunc);
  if (!file) throw std::runtime_error(std::string("Cannot write file ") + path);
  WriteAse(file, objects);
  // Closing flushes what is still buffered, so a full disk may only show now. The stream keeps its
  // failed state, so the one test below also covers the earlier writes.
  file.close();
  if (!file) throw std::runtime_error(std::string("Cannot write file ") + path);
}

}  // namespace moxa::tools
