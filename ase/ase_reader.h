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
//   one line each on the debug channel.
// - Memory follows the file's size N (the bytes the stream holds when reading
//   starts): a declared count is refused (ignored, with a debug line, and kept
//   on the mesh in CountRefusal when it is a vertex or face count) when it is
//   negative, when the file is too short to list that many entries (each
//   needs at least its keyword and a number), or when the model's arrays and
//   records together would pass MemoryBudget(): 16 x N, at least
//   kMinBudgetBytes, at most kMaxArrayBytes (kMaxArrayBytes when N cannot be
//   known). Blocks (objects, meshes, materials) count against the same budget;
//   a file of more blocks than that throws platform::Error.
// - A truncated file ends every reader with what was read; Unfinished() then
//   names the outermost block left open and the line of its "{" ("ends
//   inside the *GEOMOBJECT block opened on line 31"), and LoadFromFile hands
//   that, led by the file's name, to the model warning sink. A word or
//   string longer than the tokenizer's buffer throws "<file>:<line>: Range
//   check error"; a file that is not 8-bit text (UTF-16, binary) throws an
//   error saying so.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ase/ase_model.h"
#include "sync/tokenizer.h"

namespace moxa::ase {

// Where LoadFromFile sends a warning about a model it hands out (a file that
// ends inside an open block): standard error, one line each, unless replaced.
// Replace it on the thread that loads, before loading; an empty sink drops
// the warnings. Returns the old sink.
using TModelWarningSink = std::function<void(const std::string&)>;
TModelWarningSink SetModelWarningSink(TModelWarningSink sink);

class TASE_Tokenizer : public sync::TStreamTokenizer {
 public:
  // Upper bound for all arrays and records of one file together, whatever the counts say.
  static constexpr std::size_t kMaxArrayBytes = std::size_t{128} << 20;
  // What any file may take, however short.
  static constexpr std::size_t kMinBudgetBytes = std::size_t{32} << 20;
  // Bytes of model per byte of file.
  static constexpr std::size_t kBudgetPerFileByte = 16;

  // What a declared count asks for: the keyword that declares it, what its
  // entries are called, the fewest bytes one listed entry takes in the file
  // (its keyword and an index), and whether the array keeps a spare entry.
  struct CountKind {
    std::string_view keyword;
    std::string_view entries;
    std::size_t minEntryBytes;
    bool spare;
  };

  // Reads the whole stream. fileName only names the source in messages.
  explicit TASE_Tokenizer(std::istream& in, std::string fileName = {});

  // Opens and reads a file; throws platform::Error "Cannot open file <name>".
  static std::unique_ptr<TASE_Tokenizer> LoadFromFile(const std::string& fileName);

  // The first object whose Name equals name exactly (case-sensitive), or null.
  const TASE_Geom* FindObject(std::string_view name) const;

  const std::vector<std::unique_ptr<TASE_Geom>>& Objects() const { return objects_; }
  const std::vector<std::unique_ptr<TASE_Material>>& Materials() const { return materials_; }
  const std::string& FileName() const { return fileName_; }
  // Empty when the file closed every block it opened.
  const std::string& Unfinished() const { return unfinished_; }
  // What the model may take in all (see above).
  std::size_t MemoryBudget() const { return budget_; }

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

  // Resizes to count + 1 entries (count entries without a spare) if the count
  // is acceptable and returns ""; otherwise reports it, leaves the array alone
  // and returns the refusal ("<file>:<line>: <keyword> <count> refused: why").
  template <typename T>
  std::string ResizeDeclared(std::vector<T>& array, int32_t count, const CountKind& kind);
  // Counts a record of `bytes` against the budget; throws when it is spent.
  void ChargeRecord(std::size_t bytes, std::string_view block);
  std::string Where() const;
  // The entry at index when 0 <= index < count, else null (and reported).
  template <typename T>
  T* CheckedEntry(std::vector<T>& array, std::size_t count, int32_t index, std::string_view what);
  void Report(std::string_view what) const;

  std::string fileName_;
  std::string unfinished_;
  std::vector<std::unique_ptr<TASE_Geom>> objects_;
  std::vector<std::unique_ptr<TASE_Material>> materials_;
  std::size_t arrayBytes_ = 0;  // arrays and records so far
  std::size_t budget_ = kMaxArrayBytes;
  int64_t streamBytes_ = -1;  // -1: unknown
};

}  // namespace moxa::ase
