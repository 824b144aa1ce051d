#pragma once
// TgrPrimitive: the mesh. One contiguous block of interleaved float vertex
// data whose layout a 32-bit format word describes, an optional index list
// and list of face runs, three ways of drawing it and normal computation.
//
// Layout: within each vertex, in this order, position (4, 3 or 2 floats; the
// larger wins when several bits are set), normal (3), colour (4 or 3), texture
// sets 0 to 7 (3 or 2 each). Absent elements take no room; PositionOffset is
// 0, each further offset is the sum of the sizes before it (so an absent
// element's offset is where it would start), Stride the sum of all sizes.
// The layout is computed by UpdateLayout: SetFormat runs it, SetVertexCount
// runs it only while Stride is 0, the Use* setters change only the bits.
//
// Building order: format, then sizes (SetVertexCount keeps existing floats and
// fills new ones with 0), then data, then ChoosePaint where wanted. Writers
// (SetVertex, SetNormal, SetTexCoord) do nothing unless the format has the
// element and the index lies in 0 .. VertexCount - 1 inside the stored data.
//
// Drawing (Action, when Visible and Tag is 0): PaintPlain in immediate mode,
// PaintVertexArray with one indexed draw of the format's primitive type,
// PaintFace with one indexed draw per face run (runs of an unknown Kind, or
// reaching outside the index list, are skipped). The array painters enable the
// client arrays the format has and disable the other normal, colour and
// texture-coordinate arrays, so no draw reads an array left by another mesh.
// An indexed draw whose indices name a vertex outside the data is skipped, and
// a format changed through Use* after the layout was made draws nothing until
// SetFormat brings the layout up to date.
//
// Normals (each needs pfNormal; triangles naming a vertex outside the data are
// skipped): FlatNormals per consecutive vertex triple, with the normal of
// TriangleNormal(P2, P1, P0); FlatIndexedNormals per indexed triangle, last
// one wins; SmoothNormals the normalised sum of the unit normals of the
// triangles using a vertex (a vertex used by none, or a degenerate triangle,
// gives non-finite components). The indexed ones need pfTriangles.
//
// Streams: the payload is Stride, VertexCount, IndexCount, VertexFormat,
// TimeValue (little-endian 32-bit) and VertexCount x Stride floats; with a
// chunk it is wrapped in a chunk of Id 2, Param1 3, Param2 0 (16-byte header).
// Reading recomputes the layout from the stored format, sizes the index list
// to the stored count with zeros, and throws platform::Error, leaving the
// primitive unchanged, for a stream that ends early or holds invalid counts.
#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "gr/lights.h"
#include "gr/vectors.h"

namespace moxa::gr {

constexpr uint32_t pfTriangles = 1u << 0;
constexpr uint32_t pfTriangleStrip = 1u << 1;
constexpr uint32_t pfTriangleFan = 1u << 2;
constexpr uint32_t pfPosition2 = 1u << 3;
constexpr uint32_t pfPosition3 = 1u << 4;
constexpr uint32_t pfPosition4 = 1u << 5;
constexpr uint32_t pfNormal = 1u << 6;
constexpr uint32_t pfColor3 = 1u << 7;
constexpr uint32_t pfColor4 = 1u << 8;
// Texture set k of 2 floats is bit 9 + 2k, of 3 floats bit 10 + 2k.
constexpr uint32_t pfTex2(int set) { return 1u << (9 + 2 * set); }
constexpr uint32_t pfTex3(int set) { return 1u << (10 + 2 * set); }
constexpr uint32_t pfTex0x2 = pfTex2(0), pfTex0x3 = pfTex3(0);
constexpr uint32_t pfTex1x2 = pfTex2(1), pfTex1x3 = pfTex3(1);
constexpr uint32_t pfTex2x2 = pfTex2(2), pfTex2x3 = pfTex3(2);
constexpr uint32_t pfTex3x2 = pfTex2(3), pfTex3x3 = pfTex3(3);
constexpr uint32_t pfTex4x2 = pfTex2(4), pfTex4x3 = pfTex3(4);
constexpr uint32_t pfTex5x2 = pfTex2(5), pfTex5x3 = pfTex3(5);
constexpr uint32_t pfTex6x2 = pfTex2(6), pfTex6x3 = pfTex3(6);
constexpr uint32_t pfTex7x2 = pfTex2(7), pfTex7x3 = pfTex3(7);
// Set by the constructor; nothing reads it, but it is stored with the format.
constexpr uint32_t pfConstructed = 1u << 25;

constexpr int kTexCoordSets = 8;

// Stored index counts above this are refused when reading a stream. A stored
// primitive carries no index data, so the count alone sizes a list of zeros:
// 16 MiB at most, whatever the stream's few bytes say.
constexpr int32_t kMaxStreamIndexCount = 1 << 22;

// Chunk kind of a stored primitive.
constexpr int32_t kPrimitiveChunkId = 2;
constexpr int32_t kPrimitiveChunkParam1 = 3;
constexpr int32_t kPrimitiveChunkParam2 = 0;

// One run of indices drawn with one call.
struct TgrMeshFace {
  uint8_t Kind = 0;  // 0 triangles, 1 triangle strip, 2 triangle fan; others are skipped
  int32_t Count = 0;
  int32_t First = 0;  // position in Indices of the run's first index
};

// Offsets (in floats within a vertex) and stride that a format word gives.
struct TVertexLayout {
  int32_t Stride = 0;
  int32_t PositionOffset = 0;
  int32_t NormalOffset = 0;
  int32_t ColorOffset = 0;
  std::array<int32_t, kTexCoordSets> TexCoordOffset{};
};

TVertexLayout LayoutOf(uint32_t format);

class TgrPrimitive : public TgrPositional {
 public:
  using TPaint = void (TgrPrimitive::*)();

  // PaintPlain, positions of 3 floats, triangles, pfConstructed, visible; no layout yet.
  TgrPrimitive();

  void ReadFromStream(std::istream& stream, bool withChunk) override;
  void WriteToStream(std::ostream& stream, bool withChunk) override;
  bool Action() override;

  // The vertex's first float (its position), or null for an index outside the data.
  virtual float* VertexAt(int32_t index);
  // The vertex's normal (3 floats), or null for an index outside the data.
  virtual float* NormalAt(int32_t index);
  virtual void FlatNormals();
  virtual void SmoothNormals();
  virtual void FlatIndexedNormals();
  // n = normalize((p1 - p2) x (p1 - p3)), rounded as SubVector3, CrossVector3
  // and NormalizeVector3 round; the normal loops compute exactly this.
  void TriangleNormal(const TVector3f& p1, const TVector3f& p2, const TVector3f& p3, TVector3f& n) const;
  // Format, vertex count and vertex data; not indices, faces, Paint, Visible, TimeValue.
  virtual bool CopyFrom(const TgrPrimitive& source);

  void UsePositions3();
  void UseTriangles();
  void UseNormals();
  void UseTexCoords0();
  void UseTexCoords1();
  void SetFormat(uint32_t format);
  void UpdateLayout();

  // Negative counts count as 0.
  void SetVertexCount(int32_t count);
  void SetIndexCount(int32_t count);
  void SetFaceCount(int32_t count);

  void SetVertex(int32_t index, float x, float y, float z);
  void SetVertex(int32_t index, const TVector3f& v);
  void SetNormal(int32_t index, float x, float y, float z);
  void SetNormal(int32_t index, const TVector3f& v);
  // Writes the first two floats of texture set `set` (0 .. 7, present in the format).
  void SetTexCoord(int set, int32_t index, float u, float v);
  void SetVisible(bool value) { Visible = value; }

  // PaintPlain; PaintVertexArray with indices; PaintFace with indices and face runs.
  void ChoosePaint();
  // SmoothNormals with indices, else FlatNormals.
  void ComputeNormals();

  void PaintPlain();
  void PaintVertexArray();
  void PaintFace();

  TPaint Paint = &TgrPrimitive::PaintPlain;
  int32_t Stride = 0;
  int32_t VertexCount = 0;
  int32_t IndexCount = 0;
  std::vector<float> Vertices;
  std::vector<int32_t> Indices;
  std::vector<TgrMeshFace> Faces;
  uint32_t VertexFormat = 0;
  int32_t PositionOffset = 0;
  int32_t NormalOffset = 0;
  int32_t ColorOffset = 0;
  std::array<int32_t, kTexCoordSets> TexCoordOffset{};
  int32_t FaceCount = 0;
  bool Visible = true;
  int32_t TimeValue = 0;

 private:
  // Vertices, indices and face runs that really have stored data.
  int32_t StoredVertices() const;
  int32_t StoredIndices() const;
  int32_t StoredFaces() const;
  // Address of `count` floats at `offset` within vertex `index`, or null when outside the data.
  float* FloatsAt(int32_t index, int32_t offset, int32_t count);
  TVector3f PositionOf(int32_t index) const;
  bool IndexedTriangle(int32_t first, int32_t (&corners)[3]) const;
  bool NormalsComputable(bool indexed) const;
  // False when the format was changed through Use* after the layout was made.
  bool LayoutCurrent() const;
  bool ArraysDrawable() const;
  bool IndicesInRange(int32_t first, int32_t count) const;
  void EnableArrays();
};

}  // namespace moxa::gr
