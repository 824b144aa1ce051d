#pragma once
// TASE_Tokenizer: reads a 3D Studio ASCII scene export (.ase) completely when
// it is constructed and keeps its geometry objects and materials.
//
// Contract:
// - The syntax is the base tokenizer's plus ':', '*' and '_' as word
//   characters, with line ends significant. A fixed set of keywords per block
//   is recognised; everything else is ignored. Unknown nested blocks are not
//   skipped: the enclosing reader matches its keywords inside them too.
//   *GEOMOBJECT and *MATERIAL_LIST are found at any depth (inside groups).
// - A "}" that a reader meets at its own depth 0 (before its block opened)
//   ends that reader and is taken by it; the enclosing readers go on. At the
//   top level it ends the file.
// - Integers are read as rounded (half to even) numbers keeping the low 32
//   bits; there is no range error.
// - Vertices are stored in the object's frame: the inverse of the node
//   transform read before the mesh (the identity without one) is applied.
// - Numbers that index arrays (vertex, face, texture vertex, texture face,
//   face normal, fourth and later vertex normal of a face) and fall outside
//   the declared counts, and mapping channels outside 1 to 8, are ignored with
//   one line each on the debug channel. A declared count that is negative or
//   would push the file's arrays past kMaxArrayBytes is ignored the same way.
// - A truncated file ends every reader quietly with what was read. A word or
//   string longer than the tokenizer's buffer throws "Range check error".
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ase/ase_model.h"
#include "sync/tokenizer.h"

namespace moxa::ase {

class TASE_Tokenizer : public sync::TStreamTokenizer {
 public:
  // Upper bound for all arrays of one file together, whatever the counts say.
  static constexpr std::size_t kMaxArrayBytes = std::size_t{128} << 20;

  // Reads the whole stream. fileName only names the source in messages.
  explicit TASE_Tokenizer(std::istream& in, std::string fileName = {});

  // Opens and reads a file; throws platform::Error "Cannot open file <name>".
  static std::unique_ptr<TASE_Tokenizer> LoadFromFile(const std::string& fileName);

  // The first object whose Name equals name exactly (case-sensitive), or null.
  const TASE_Geom* FindObject(std::string_view name) const;

  const std::vector<std::unique_ptr<TASE_Geom>>& Objects() const { return objects_; }
  const std::vector<std::unique_ptr<TASE_Material>>& Materials() const { return materials_; }
  const std::string& FileName() const { return fileName_; }

 private:
  struct MeshState;
  struct NormalsState;

  template <typename OnWord>
  void ReadBlock(OnWord onWord);

  void ReadFile();
  std::unique_ptr<TASE_Geom> ReadGeomObject();
  std::unique_ptr<TASE_Node> ReadNodeTM();
  std::unique_ptr<TASE_Mesh> ReadMesh(const TASE_Node* node);
  void ReadMeshAnimation(TASE_Geom& geom);
  void ReadVertexList(TASE_Mesh& mesh, const TASE_Node* node);
  void ReadFaceList(TASE_Mesh& mesh);
  void ReadFace(TASE_Mesh& mesh);
  void ReadNormals(TASE_Mesh& mesh);
  void ReadNormalsWord(TASE_Mesh& mesh, NormalsState& state);
  void ReadTVertList(std::vector<TVector3f>* tvertices);
  void ReadTFaceList(std::vector<TASE_Face>* tfaces);
  void ReadMaterialList();
  std::unique_ptr<TASE_Material> ReadMaterial();
  std::unique_ptr<TASE_Map> ReadMap();

  // Keyword actions of the *MESH block.
  void MeshWord(MeshState& state);
  void ReadNumVertex(MeshState& state);
  void ReadNumFaces(MeshState& state);
  void ReadNumTVertex(MeshState& state);
  void ReadNumTVFaces(MeshState& state);
  void ReadMappingChannel(MeshState& state);
  void ReadMeshNormals(MeshState& state);

  int32_t ReadLowInteger();
  TVector3f ReadVector();

  // Resizes to count + 1 entries (count entries when `spare` is false) if the
  // count is acceptable; otherwise reports it and leaves the array alone.
  template <typename T>
  bool ResizeDeclared(std::vector<T>& array, int32_t count, std::string_view what, bool spare = true);
  // The entry at index when 0 <= index < count, else null (and reported).
  template <typename T>
  T* CheckedEntry(std::vector<T>& array, std::size_t count, int32_t index, std::string_view what);
  void Report(std::string_view what) const;

  std::string fileName_;
  std::vector<std::unique_ptr<TASE_Geom>> objects_;
  std::vector<std::unique_ptr<TASE_Material>> materials_;
  std::size_t arrayBytes_ = 0;
};

}  // namespace moxa::ase
