/*
 * Reads an ASE scene in one forward pass, run entirely by the constructor, into object and
 * material records that the tokenizer owns. ReadFile looks for the two top-level keywords; from
 * there each block has a reader that hands ReadBlock a callback, and a callback that meets a
 * nested keyword calls the next reader down. Tables tie keywords to record fields, so simple
 * values need no branch of their own. Sizes in the file are held to limits: ResizeDeclared and
 * ChargeRecord draw on one byte budget, and CheckedEntry drops entries outside the declared count.
 * Counts must therefore come before the lists they size, and a node transform before the meshes it
 * applies to. Input that ends inside a block keeps what was read, and LoadFromFile passes on a
 * warning.
 */
#include "ase/ase_reader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

#include "ase/matrix.h"
#include "ase/model_prefetch.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/stream_bytes.h"
#include "platform/utf8_path.h"

namespace moxa::ase {

using sync::tkEnd;
using sync::tkEndOfLine;

namespace {

// A field of a record named by the keyword that fills it.
template <typename Record, typename Field>
struct FieldWord {
  std::string_view word;
  Field Record::*field;
};

// Exact, case-sensitive search in table order, null when nothing matches. It needs only a `word`
// member, so MeshWord uses it for its table of handlers too.
template <typename Entry, std::size_t N>
const Entry* Find(const Entry (&table)[N], std::string_view word) {
  for (const Entry& entry : table) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

// Doubles beyond the float range become infinities rather than undefined casts.
float ToFloat(double value) {
  // NaN fails both comparisons and goes through the cast unchanged.
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return static_cast<float>(value);
}

// Rounded half to even (the default rounding mode), keeping the low 32 bits.
int32_t LowBits(double value) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // Infinities and NaN have no low bits, and fmod could not reduce them; they become 0.
  if (!std::isfinite(rounded)) return 0;
  constexpr double kTwoTo32 = 4294967296.0;
  double low = std::fmod(rounded, kTwoTo32);
  // fmod keeps the sign of its argument, so negatives are lifted into the unsigned range: -1
  // becomes 4294967295, which the casts below turn back into -1. Likewise 4294967297 ends as 1.
  if (low < 0) low += kTwoTo32;
  return static_cast<int32_t>(static_cast<uint32_t>(low));
}

// The rows carry the axes and TMRow3 the translation, with 0, 0, 0, 1 as the last column. Without
// a node the identity leaves vertices as the file gives them.
TMatrix4 NodeMatrix(const TASE_Node* node) {
  if (node == nullptr) return IdentityMatrix();
  const TVector3f* rows[] = {&node->TMRow0, &node->TMRow1, &node->TMRow2, &node->TMRow3};
  TMatrix4 m{};
  for (int r = 0; r < 4; ++r) m[r] = {rows[r]->x, rows[r]->y, rows[r]->z, r == 3 ? 1.0 : 0.0};
  return m;
}

const FieldWord<TASE_Geom, int32_t> kGeomIntegers[] = {
    {"*PROP_MOTIONBLUR", &TASE_Geom::MotionBlur},
    {"*PROP_CASTSHADOW", &TASE_Geom::CastShadow},
    {"*PROP_RECVSHADOW", &TASE_Geom::RecvShadow},
};

const FieldWord<TASE_Node, TVector3f> kNodeVectors[] = {
    {"*INHERIT_POS", &TASE_Node::InheritPos}, {"*INHERIT_ROT", &TASE_Node::InheritRot},
    {"*INHERIT_SCL", &TASE_Node::InheritScl}, {"*TM_ROW0", &TASE_Node::TMRow0},
    {"*TM_ROW1", &TASE_Node::TMRow1},         {"*TM_ROW2", &TASE_Node::TMRow2},
    {"*TM_ROW3", &TASE_Node::TMRow3},         {"*TM_POS", &TASE_Node::TMPos},
    {"*TM_ROTAXIS", &TASE_Node::TMRotAxis},   {"*TM_SCALE", &TASE_Node::TMScale},
    {"*TM_SCALEAXIS", &TASE_Node::TMScaleAxis},
};

const FieldWord<TASE_Node, double> kNodeNumbers[] = {
    {"*TM_ROTANGLE", &TASE_Node::TMRotAngle},
    {"*TM_SCALEAXISANG", &TASE_Node::TMScaleAxisAng},
};

// The colon is part of each label because the constructor makes it a word character; otherwise
// "A:" would not arrive as one token.
const FieldWord<TASE_Face, int32_t> kFaceFields[] = {
    {"A:", &TASE_Face::A},   {"B:", &TASE_Face::B},   {"C:", &TASE_Face::C},
    {"AB:", &TASE_Face::AB}, {"BC:", &TASE_Face::BC}, {"CA:", &TASE_Face::CA},
    {"*MESH_SMOOTHING", &TASE_Face::Smoothing},       {"*MESH_MTLID", &TASE_Face::MtlID},
};

const FieldWord<TASE_Material, std::string> kMaterialTexts[] = {
    {"*MATERIAL_CLASS", &TASE_Material::MaterialClass}, {"*MATERIAL_SHADING", &TASE_Material::Shading},
    {"*MATERIAL_FALLOFF", &TASE_Material::Falloff},     {"*MATERIAL_XP_TYPE", &TASE_Material::XPType},
};

const FieldWord<TASE_Material, TVector3f> kMaterialVectors[] = {
    {"*MATERIAL_AMBIENT", &TASE_Material::Ambient},
    {"*MATERIAL_DIFFUSE", &TASE_Material::Diffuse},
    {"*MATERIAL_SPECULAR", &TASE_Material::Specular},
};

const FieldWord<TASE_Material, float> kMaterialNumbers[] = {
    {"*MATERIAL_SHINE", &TASE_Material::Shine},
    {"*MATERIAL_SHINESTRENGTH", &TASE_Material::ShineStrength},
    {"*MATERIAL_TRANSPARENCY", &TASE_Material::Transparency},
    {"*MATERIAL_WIRESIZE", &TASE_Material::WireSize},
    {"*MATERIAL_XP_FALLOFF", &TASE_Material::XPFalloff},
    {"*MATERIAL_SELFILLUM", &TASE_Material::SelfIllum},
};

const FieldWord<TASE_Material, bool> kMaterialFlags[] = {
    {"*MATERIAL_TWOSIDED", &TASE_Material::TwoSided},
    {"*MATERIAL_WIRE", &TASE_Material::Wire},
    {"*MATERIAL_FACEMAP", &TASE_Material::FaceMap},
};

const FieldWord<TASE_Material, std::unique_ptr<TASE_Map>> kMaterialMaps[] = {
    {"*MAP_AMBIENT", &TASE_Material::MapAmbient},
    {"*MAP_DIFFUSE", &TASE_Material::MapDiffuse},
    {"*MAP_SPECULAR", &TASE_Material::MapSpecular},
};

const FieldWord<TASE_Map, std::string> kMapTexts[] = {
    {"*MAP_CLASS", &TASE_Map::MapClass},
    {"*BITMAP", &TASE_Map::Bitmap},
    {"*MAP_TYPE", &TASE_Map::MapType},
};

// The number is the fewest bytes one entry is taken to need in the file, used by ResizeDeclared to
// refuse impossible counts: a 1400-byte file can declare at most 100 vertices. The last field asks
// for the spare entry, which face normals do without.
const TASE_Tokenizer::CountKind kVertexCount{"*MESH_NUMVERTEX", "vertices", 14, true};
const TASE_Tokenizer::CountKind kFaceCount{"*MESH_NUMFACES", "faces", 12, true};
const TASE_Tokenizer::CountKind kTVertexCount{"*MESH_NUMTVERTEX", "texture vertices", 13, true};
const TASE_Tokenizer::CountKind kTFaceCount{"*MESH_NUMTVFACES", "texture faces", 13, true};
const TASE_Tokenizer::CountKind kNormalsCount{"*MESH_NORMALS", "face normals", 18, false};

void WarnOnStandardError(const std::string& warning) {
  std::fputs((warning + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Built on first use and shared by the whole process, so one setting serves every model loaded
// through LoadFromFile.
TModelWarningSink& WarningSink() {
  static TModelWarningSink sink = WarnOnStandardError;
  return sink;
}

// The name is empty when the file opens a brace before any word.
std::string OpenBlock(const std::string& name, int32_t line) {
  return "ends inside " + (name.empty() ? std::string("a block") : "the " + name + " block") + " opened on line " +
         std::to_string(line);
}

}  // namespace

// Hands back the previous sink so that a caller can restore it. An empty sink turns the warnings
// off, since LoadFromFile tests it before calling.
TModelWarningSink SetModelWarningSink(TModelWarningSink sink) {
  TModelWarningSink old = std::move(WarningSink());
  WarningSink() = std::move(sink);
  return old;
}

// What a *MESH block reader carries between its keywords.
struct TASE_Tokenizer::MeshState {
  TASE_Mesh& mesh;
  // The transform read before this mesh in the same object, or null; owned by the object, not by
  // this state.
  const TASE_Node* node;
  int channel;  // 0 to 7, or -1 after a mapping channel outside 1 to 8
};

// Ties vertex normals to the face normal before them: record is the entry being filled, null
// before the first face normal or after a refused one, and corner counts the vertex normals seen
// since.
struct TASE_Tokenizer::NormalsState {
  TASE_FaceNormals* record = nullptr;
  int corner = 0;
};

// All settings must be in place before ReadFile, which parses the whole stream. The stream belongs
// to the caller and is let go at the end, so it need not outlive the constructor.
TASE_Tokenizer::TASE_Tokenizer(std::istream& in, std::string fileName) : fileName_(std::move(fileName)) {
  WordChars(':', ':');
  WordChars('*', '*');
  WordChars('_', '_');
  // ReadFace depends on line ends arriving as tokens, because a face has no closing mark of its
  // own.
  EolSignificant = true;
  RejectNonText = true;
  SourceName = fileName_;
  // If the remaining size cannot be told, both limits keep their initial values.
  if (const auto bytes = platform::RemainingBytes(in)) {
    streamBytes_ = static_cast<int64_t>(std::min<uint64_t>(*bytes, uint64_t{1} << 40));
    // The budget grows with the file but stays between the two bounds, so a tiny file still gets
    // the minimum and a huge one cannot go past the maximum.
    budget_ = std::clamp(static_cast<std::size_t>(streamBytes_) * kBudgetPerFileByte, kMinBudgetBytes, kMaxArrayBytes);
  }
  SetStream(&in);
  ReadFile();
  SetStream(nullptr);
}

std::unique_ptr<TASE_Tokenizer> TASE_Tokenizer::LoadFromFile(const std::string& fileName) {
  // A model already read ahead is taken over as it is; otherwise the file is opened and parsed
  // now.
  std::unique_ptr<TASE_Tokenizer> read = TAseModelPrefetch::Take(fileName);
  if (!read) {
    std::ifstream in(platform::PathFromUtf8(fileName), std::ios::binary);
    if (!in) throw platform::Error("Cannot open file " + fileName);
    read = std::make_unique<TASE_Tokenizer>(in, fileName);
  }
  // Issued here and not in the constructor, so a model taken from the prefetch gets its warning as
  // well.
  if (!read->Unfinished().empty() && WarningSink()) WarningSink()(fileName + ": " + read->Unfinished());
  return read;
}

// The first object in file order wins when names repeat. The pointer belongs to the tokenizer and
// ends with it.
const TASE_Geom* TASE_Tokenizer::FindObject(std::string_view name) const {
  for (const auto& object : objects_) {
    if (object->Name == name) return object.get();
  }
  return nullptr;
}

// One block, entered right after its keyword, at depth 0. onWord sees every
// token with text read inside the braces, at any depth. A "}" at depth 1 (the
// block's own) or at depth 0 (a stray one before the block opened) ends the
// block; either way the brace is taken and its Symbol emptied, so that the
// enclosing reader does not count it again and goes on.
// At the end of input an open block is noted; the readers end from the
// innermost out, so the outermost open block is noted last.
template <typename OnWord>
void TASE_Tokenizer::ReadBlock(OnWord onWord) {
  // Copied now because the next token overwrites Text, and the name is needed if the block never
  // closes.
  const std::string keyword = Text;
  int32_t openedOn = 0;
  int depth = 0;
  while (NextToken() != tkEnd) {
    // Tokens between the keyword and its opening brace, such as an index number, do not reach the
    // callback.
    if (depth > 0 && !Text.empty()) onWord();
    // The callback may have read further, so Symbol belongs to the latest token. A nested
    // ReadBlock has emptied it, which keeps depth at 1 here.
    if (Symbol == "{") {
      // LineNumber counts from 0, while messages count from 1.
      if (depth == 0) openedOn = LineNumber + 1;
      ++depth;
    } else if (Symbol == "}") {
      if (depth <= 1) {
        Symbol.clear();
        return;
      }
      // Reached when a nested block has no reader of its own: its braces took depth to 2, and its
      // words went to this block's callback as well.
      --depth;
    }
  }
  if (depth > 0) unfinished_ = OpenBlock(keyword, openedOn);
}

void TASE_Tokenizer::ReadFile() {
  std::string word;  // the last word before the next "{"
  int32_t openedOn = 0;
  int depth = 0;
  while (NextToken() != tkEnd) {
    // Remembers the latest word outside all braces, which names the block if the input ends inside
    // it.
    if (depth == 0 && TokenKind == sync::tkWord) word = Text;
    // Tested at any depth, so these keywords are found inside an enclosing block too.
    if (Text == "*MATERIAL_LIST") {
      ReadMaterialList();
    } else if (Text == "*GEOMOBJECT") {
      objects_.push_back(ReadGeomObject());
    }
    if (Symbol == "{") {
      if (depth == 0) openedOn = LineNumber + 1;
      ++depth;
    } else if (Symbol == "}") {
      // A closing brace without an opening one ends the reading; objects already collected stay.
      if (--depth < 0) return;
    }
  }
  // Replaces any note left by an inner reader, so the outermost open block is the one reported.
  if (depth > 0) unfinished_ = OpenBlock(word, openedOn);
}

std::unique_ptr<TASE_Geom> TASE_Tokenizer::ReadGeomObject() {
  // Charged before the allocation, so the limit is tested before the memory is taken.
  ChargeRecord(sizeof(TASE_Geom), "*GEOMOBJECT");
  auto geom = std::make_unique<TASE_Geom>();
  ReadBlock([&] {
    if (Text == "*NODE_NAME") {
      geom->Name = ReadText();
    } else if (Text == "*NODE_TM") {
      // A *NODE_TM affects only meshes read after it, because ReadVertexList applies the transform
      // as it reads. A second one replaces the first.
      geom->Node = ReadNodeTM();
    } else if (Text == "*MESH") {
      geom->Meshes.push_back(ReadMesh(geom->Node.get()));
    } else if (Text == "*MESH_ANIMATION") {
      // The animation's meshes take the place of those read so far, so Meshes then starts with the
      // first animated one.
      geom->Meshes.clear();
      ReadMeshAnimation(*geom);
    } else if (const auto* entry = Find(kGeomIntegers, Text)) {
      (*geom).*(entry->field) = ReadLowInteger();
    }
  });
  return geom;
}

// Appends the meshes in file order, all read with the object's current node.
void TASE_Tokenizer::ReadMeshAnimation(TASE_Geom& geom) {
  ReadBlock([&] {
    if (Text == "*MESH") geom.Meshes.push_back(ReadMesh(geom.Node.get()));
  });
}

std::unique_ptr<TASE_Node> TASE_Tokenizer::ReadNodeTM() {
  ChargeRecord(sizeof(TASE_Node), "*NODE_TM");
  auto node = std::make_unique<TASE_Node>();
  // *TM_ANIMATION is recognised and does nothing: no entry needed.
  ReadBlock([&] {
    // The transform block has a name line too. Taking it here keeps it from overwriting the
    // object's own name.
    if (Text == "*NODE_NAME") {
      node->Name = ReadText();
    } else if (const auto* vector = Find(kNodeVectors, Text)) {
      (*node).*(vector->field) = ReadVector();
    } else if (const auto* number = Find(kNodeNumbers, Text)) {
      (*node).*(number->field) = ReadNumber();
    }
  });
  return node;
}

std::unique_ptr<TASE_Mesh> TASE_Tokenizer::ReadMesh(const TASE_Node* node) {
  ChargeRecord(sizeof(TASE_Mesh), "*MESH");
  auto mesh = std::make_unique<TASE_Mesh>();
  // Texture lists that come before any *MESH_MAPPINGCHANNEL go to index 0.
  MeshState state{*mesh, node, 0};
  ReadBlock([&] { MeshWord(state); });
  return mesh;
}

// Keywords whose handlers need the whole state go through the table; the list readers get just the
// array they fill, picked by the current channel.
void TASE_Tokenizer::MeshWord(MeshState& state) {
  struct Entry {
    std::string_view word;
    void (TASE_Tokenizer::*action)(MeshState&);
  };
  static const Entry kMeshWords[] = {
      {"*MESH_NUMVERTEX", &TASE_Tokenizer::ReadNumVertex},
      {"*MESH_NUMFACES", &TASE_Tokenizer::ReadNumFaces},
      {"*MESH_NUMTVERTEX", &TASE_Tokenizer::ReadNumTVertex},
      {"*MESH_NUMTVFACES", &TASE_Tokenizer::ReadNumTVFaces},
      {"*MESH_MAPPINGCHANNEL", &TASE_Tokenizer::ReadMappingChannel},
      {"*MESH_NORMALS", &TASE_Tokenizer::ReadMeshNormals},
  };
  TASE_Mesh& mesh = state.mesh;
  if (Text == "*TIMEVALUE") {
    mesh.TimeValue = ReadLowInteger();
  } else if (Text == "*MESH_VERTEX_LIST") {
    ReadVertexList(mesh, state.node);
  } else if (Text == "*MESH_FACE_LIST") {
    ReadFaceList(mesh);
  } else if (Text == "*MESH_TVERTLIST") {
    // An ignored channel still has its block read, with a null target, so that its entries and
    // braces are consumed.
    ReadTVertList(state.channel < 0 ? nullptr : &mesh.TVertices[state.channel]);
  } else if (Text == "*MESH_TFACELIST") {
    ReadTFaceList(state.channel < 0 ? nullptr : &mesh.TFaces[state.channel]);
  } else if (const Entry* entry = Find(kMeshWords, Text)) {
    (this->*(entry->action))(state);
  }
}

namespace {
// Later refusals in the same mesh do not replace the first, which is the one shown if the mesh
// cannot be converted.
void KeepFirst(std::string& kept, std::string refusal) {
  if (kept.empty()) kept = std::move(refusal);
}
}  // namespace

void TASE_Tokenizer::ReadNumVertex(MeshState& state) {
  const int32_t n = ReadLowInteger();
  // A refused count leaves both the array and NumVertex as they were. If none was accepted before,
  // every vertex that follows is dropped by CheckedEntry.
  std::string refusal = ResizeDeclared(state.mesh.Vertices, n, kVertexCount);
  if (refusal.empty())
    state.mesh.NumVertex = n;
  else
    KeepFirst(state.mesh.CountRefusal, std::move(refusal));
}

void TASE_Tokenizer::ReadNumFaces(MeshState& state) {
  const int32_t n = ReadLowInteger();
  // NumFaces also sizes the normals later, so it changes only together with the face array.
  std::string refusal = ResizeDeclared(state.mesh.FaceList, n, kFaceCount);
  if (refusal.empty())
    state.mesh.NumFaces = n;
  else
    KeepFirst(state.mesh.CountRefusal, std::move(refusal));
}

void TASE_Tokenizer::ReadNumTVertex(MeshState& state) {
  const int32_t n = ReadLowInteger();
  if (state.channel < 0) return;
  // A refusal is reported but not kept in CountRefusal, since a mesh can be converted without
  // texture coordinates.
  if (ResizeDeclared(state.mesh.TVertices[state.channel], n, kTVertexCount).empty()) state.mesh.NumTVertex = n;
}

void TASE_Tokenizer::ReadNumTVFaces(MeshState& state) {
  const int32_t n = ReadLowInteger();
  if (state.channel < 0) return;
  if (ResizeDeclared(state.mesh.TFaces[state.channel], n, kTFaceCount).empty()) state.mesh.NumTVFaces = n;
}

void TASE_Tokenizer::ReadMappingChannel(MeshState& state) {
  const int32_t number = ReadLowInteger();
  if (number >= 1 && number <= kMappingChannels) {
    // The file numbers channels from 1, the arrays from 0: channel 2 is stored at index 1.
    state.channel = number - 1;
    return;
  }
  // Stays in force until the next valid channel; meanwhile texture counts and lists are read and
  // discarded.
  state.channel = -1;
  Report("mapping channel " + std::to_string(number) + " ignored: outside 1 to 8");
}

void TASE_Tokenizer::ReadMeshNormals(MeshState& state) {
  // Relies on *MESH_NUMFACES having been read. After a refusal the array keeps its old size, and
  // entries beyond it are dropped one by one.
  ResizeDeclared(state.mesh.Normals, state.mesh.NumFaces, kNormalsCount);
  ReadNormals(state.mesh);
}

void TASE_Tokenizer::ReadVertexList(TASE_Mesh& mesh, const TASE_Node* node) {
  // Inverted once for the whole list. With unit axes and TMRow3 at (10, 0, 0), a file vertex (12,
  // 0, 0) is stored as (2, 0, 0).
  const TMatrix4 inverse = InvertMatrix(NodeMatrix(node));
  ReadBlock([&] {
    if (Text != "*MESH_VERTEX") return;
    const int32_t i = ReadLowInteger();
    TPoint3 p;
    p.x = ReadNumber();
    p.y = ReadNumber();
    p.z = ReadNumber();
    // Checked only after all the numbers are read, so a refused vertex still consumes its line.
    // The arithmetic stays in double until the final conversion.
    if (TVector3f* vertex = CheckedEntry(mesh.Vertices, mesh.VertexCount(), i, "vertex")) {
      const TPoint3 q = TransformPoint(inverse, p);
      *vertex = TVector3f{ToFloat(q.x), ToFloat(q.y), ToFloat(q.z)};
    }
  });
}

void TASE_Tokenizer::ReadFaceList(TASE_Mesh& mesh) {
  ReadBlock([&] {
    if (Text == "*MESH_FACE") ReadFace(mesh);
  });
}

// A face is the rest of its line: labelled integers in any order, anything
// else passed over, a further *MESH_FACE pushed back for the block reader.
void TASE_Tokenizer::ReadFace(TASE_Mesh& mesh) {
  // A face outside the count is parsed into this throwaway record, so its labels are still
  // consumed in the usual way.
  TASE_Face ignored;
  TASE_Face* face = CheckedEntry(mesh.FaceList, mesh.FaceCount(), ReadLowInteger(), "face");
  if (face == nullptr) face = &ignored;
  // Starts from the token the index reading stopped on; if that already is the line end, nothing
  // more is read.
  sync::TTokenKind kind = TokenKind;
  while (kind != tkEndOfLine && kind != tkEnd) {
    if (const auto* field = Find(kFaceFields, Text)) {
      (*face).*(field->field) = ReadLowInteger();
      kind = NextToken();
    } else if (Text == "*MESH_FACE") {
      // The block reader will see this keyword again and start a new face, so two faces on one
      // line are both kept.
      PushBack();
      return;
    } else {
      kind = NextToken();
    }
  }
}

void TASE_Tokenizer::ReadNormals(TASE_Mesh& mesh) {
  // Lives as long as the block, because a face normal and its vertex normals arrive as separate
  // words.
  NormalsState state;
  ReadBlock([&] { ReadNormalsWord(mesh, state); });
}

void TASE_Tokenizer::ReadNormalsWord(TASE_Mesh& mesh, NormalsState& state) {
  if (Text == "*MESH_FACENORMAL") {
    // Normals have no spare entry, so the full length is the limit.
    state.record = CheckedEntry(mesh.Normals, mesh.Normals.size(), ReadLowInteger(), "face normal");
    const TVector3f normal = ReadVector();
    if (state.record != nullptr) state.record->FaceNormal = normal;
    // Restarted even for a refused face normal, whose vertex normals are then reported and
    // dropped.
    state.corner = 0;
  } else if (Text == "*MESH_VERTEXNORMAL") {
    const int32_t v = ReadLowInteger();
    const TVector3f normal = ReadVector();
    if (state.record == nullptr) {
      Report("vertex normal of vertex " + std::to_string(v) + " ignored: no face normal before it");
    } else if (state.corner >= 3) {
      Report("vertex normal of vertex " + std::to_string(v) + " ignored: a face has three corners");
    } else {
      // Slots fill in order of arrival. The vertex number is stored as read; CopyVertexNormals
      // checks its range when it uses it.
      state.record->VertexIndex[state.corner] = v;
      state.record->VertexNormal[state.corner] = normal;
    }
    // Advances for dropped normals too, so a fourth and later one stay beyond the three slots.
    ++state.corner;
  }
}

// A null list belongs to a mapping channel that was ignored (and reported).
void TASE_Tokenizer::ReadTVertList(std::vector<TVector3f>* tvertices) {
  ReadBlock([&] {
    if (Text != "*MESH_TVERT") return;
    const int32_t i = ReadLowInteger();
    const TVector3f uvw = ReadVector();
    // The numbers are read before this test, so an ignored channel moves through the input just
    // like a stored one.
    if (tvertices == nullptr) return;
    if (TVector3f* entry = CheckedEntry(*tvertices, TASE_Mesh::DeclaredCount(tvertices->size()), i, "texture vertex"))
      *entry = uvw;
  });
}

void TASE_Tokenizer::ReadTFaceList(std::vector<TASE_Face>* tfaces) {
  ReadBlock([&] {
    if (Text != "*MESH_TFACE") return;
    const int32_t i = ReadLowInteger();
    const int32_t a = ReadLowInteger();
    const int32_t b = ReadLowInteger();
    const int32_t c = ReadLowInteger();
    if (tfaces == nullptr) return;
    // Only the entry's own position is checked here. The three corners are texture vertex numbers,
    // checked when CopyFaceTexCoords uses them.
    if (TASE_Face* entry = CheckedEntry(*tfaces, TASE_Mesh::DeclaredCount(tfaces->size()), i, "texture face")) {
      entry->A = a;
      entry->B = b;
      entry->C = c;
    }
  });
}

void TASE_Tokenizer::ReadMaterialList() {
  ReadBlock([&] {
    // Materials are kept in file order; the number after *MATERIAL stands before the brace and is
    // skipped by ReadBlock.
    if (Text == "*MATERIAL") materials_.push_back(ReadMaterial());
  });
}

std::unique_ptr<TASE_Material> TASE_Tokenizer::ReadMaterial() {
  ChargeRecord(sizeof(TASE_Material), "*MATERIAL");
  auto material = std::make_unique<TASE_Material>();
  TASE_Material& m = *material;
  ReadBlock([&] {
    if (Text == "*MATERIAL_NAME") {
      m.Name = ReadText();
    } else if (const auto* text = Find(kMaterialTexts, Text)) {
      m.*(text->field) = ReadText();
    } else if (const auto* vector = Find(kMaterialVectors, Text)) {
      m.*(vector->field) = ReadVector();
    } else if (const auto* number = Find(kMaterialNumbers, Text)) {
      m.*(number->field) = ToFloat(ReadNumber());
    } else if (const auto* flag = Find(kMaterialFlags, Text)) {
      // The keyword's presence is the value; no number follows it.
      m.*(flag->field) = true;
    } else if (const auto* map = Find(kMaterialMaps, Text)) {
      // A repeated map keyword replaces the earlier map.
      m.*(map->field) = ReadMap();
    }
  });
  return material;
}

std::unique_ptr<TASE_Map> TASE_Tokenizer::ReadMap() {
  // Three keywords lead here, so the message names them by their common start.
  ChargeRecord(sizeof(TASE_Map), "*MAP_...");
  auto map = std::make_unique<TASE_Map>();
  ReadBlock([&] {
    if (Text == "*MAP_NAME") {
      map->Name = ReadText();
    } else if (Text == "*MAP_SUBNO") {
      map->SubNo = ReadLowInteger();
    } else if (Text == "*MAP_AMOUNT") {
      map->Amount = ToFloat(ReadNumber());
    } else if (const auto* text = Find(kMapTexts, Text)) {
      (*map).*(text->field) = ReadText();
    }
  });
  return map;
}

// A fraction is rounded, not cut off: 2.6 gives 3.
int32_t TASE_Tokenizer::ReadLowInteger() { return LowBits(ReadNumber()); }

TVector3f TASE_Tokenizer::ReadVector() {
  TVector3f v{};
  v.x = ToFloat(ReadNumber());
  v.y = ToFloat(ReadNumber());
  v.z = ToFloat(ReadNumber());
  return v;
}

// Sizes an array from a count in the file and returns an empty string, or changes nothing and
// returns the reason with its place. The tests run from sign to file size to budget, so the first
// cause found is the one reported.
template <typename T>
std::string TASE_Tokenizer::ResizeDeclared(std::vector<T>& array, int32_t count, const CountKind& kind) {
  std::string why;
  // A count of 10 gives 11 entries with the spare, 10 without.
  const std::size_t entries = static_cast<std::size_t>(std::max(count, 0)) + (kind.spare ? 1 : 0);
  // The array's present bytes are taken out first, so declaring it again is charged as a
  // replacement and not on top.
  const std::size_t others = arrayBytes_ - array.size() * sizeof(T);
  // Negatives must go first because the next test casts the count to unsigned. The budget test
  // subtracts and divides instead of multiplying, so a large count cannot overflow it.
  if (count < 0) {
    why = "negative";
  } else if (streamBytes_ >= 0 &&
             static_cast<uint64_t>(count) > static_cast<uint64_t>(streamBytes_) / kind.minEntryBytes) {
    why = "a file of " + std::to_string(streamBytes_) + " bytes cannot list that many " + std::string(kind.entries);
  } else if (others > budget_ || entries > (budget_ - others) / sizeof(T)) {
    why = "the model would need more than " + std::to_string(budget_ >> 20) + " MiB, the most " +
          (streamBytes_ >= 0 ? "a file of " + std::to_string(streamBytes_) + " bytes" : std::string("a model")) +
          " may take";
  }
  if (!why.empty()) {
    const std::string what = std::string(kind.keyword) + " " + std::to_string(count) + " refused: " + why;
    Report(what);
    return Where() + what;
  }
  // Entries already present are kept up to the new size, and added ones start zeroed.
  array.resize(entries);
  arrayBytes_ = others + entries * sizeof(T);
  return {};
}

// Single records count against the same budget as the arrays, because a block of a few bytes in
// the file becomes a whole record in memory.
void TASE_Tokenizer::ChargeRecord(std::size_t bytes, std::string_view block) {
  // The first comparison keeps the subtraction from wrapping below zero.
  if (arrayBytes_ <= budget_ && bytes <= budget_ - arrayBytes_) {
    arrayBytes_ += bytes;
    return;
  }
  Fail("too many blocks: this " + std::string(block) + " block would take the model past " +
       std::to_string(budget_ >> 20) + " MiB, the most " +
       (streamBytes_ >= 0 ? "a file of " + std::to_string(streamBytes_) + " bytes" : std::string("a model")) +
       " may take");
}

std::string TASE_Tokenizer::Where() const {
  const std::string source = fileName_.empty() ? std::string("ASE") : fileName_;
  // Widened before adding 1 so that the largest line number cannot overflow.
  return source + ":" + std::to_string(static_cast<int64_t>(LineNumber) + 1) + ": ";
}

// The limit is passed separately from the array so that a spare entry stays out of reach. The
// pointer holds until the array is next resized; null means the entry was reported and should be
// skipped.
template <typename T>
T* TASE_Tokenizer::CheckedEntry(std::vector<T>& array, std::size_t count, int32_t index, std::string_view what) {
  if (index >= 0 && static_cast<std::size_t>(index) < count) return &array[static_cast<std::size_t>(index)];
  Report(std::string(what) + " " + std::to_string(index) + " ignored: outside the declared count " +
         std::to_string(count));
  return nullptr;
}

void TASE_Tokenizer::Report(std::string_view what) const {
  // Comes first, so a suppressed report skips building the line and sending it.
  if (CountQuietAseReport()) return;
  const std::string source = fileName_.empty() ? std::string("ASE") : fileName_;
  platform::DebugOutput(source + " line " + std::to_string(LineNumber + 1) + ": " + std::string(what));
}

}  // namespace moxa::ase
