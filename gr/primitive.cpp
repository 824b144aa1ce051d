/*
 * Holds triangle geometry as one interleaved float array with index and face lists, and draws it,
 * computes its normals, copies it and stores it in a stream. A format word says which parts a
 * vertex has; LayoutOf turns it into offsets and a stride, through which setters, normal loops and
 * painters address the array. Changing format bits alone does not move the offsets, so the
 * painters compare the two and draw nothing while they differ. Counts can exceed what the arrays
 * hold, so loops go by the clamped Stored counts. Action runs the painter that ChoosePaint
 * selected.
 */
#include "gr/primitive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gr/chunc_format.h"
#include "gr/opengl.h"
#include "platform/error.h"

namespace moxa::gr {
namespace {

constexpr size_t kFloatsPerBlock = 16384;
const char* const kEarlyEnd = "Stream read error: the stored primitive ends early";

int32_t PositionSize(uint32_t f) { return (f & pfPosition4) ? 4 : (f & pfPosition3) ? 3 : (f & pfPosition2) ? 2 : 0; }

// The array painters prefer 3 floats, then 4, then 2.
GLint ArrayPositionSize(uint32_t f) { return (f & pfPosition3) ? 3 : (f & pfPosition4) ? 4 : (f & pfPosition2) ? 2 : 0; }

int32_t ColorSize(uint32_t f) { return (f & pfColor4) ? 4 : (f & pfColor3) ? 3 : 0; }

int32_t TexSize(uint32_t f, int set) { return (f & pfTex3(set)) ? 3 : (f & pfTex2(set)) ? 2 : 0; }

// Triangles win over strips, and strips over fans, when several bits are set. With none of them
// mode stays unset, so callers must test the result before using it.
bool PrimitiveMode(uint32_t f, GLenum& mode) {
  if (f & pfTriangles) mode = GL_TRIANGLES;
  else if (f & pfTriangleStrip) mode = GL_TRIANGLE_STRIP;
  else if (f & pfTriangleFan) mode = GL_TRIANGLE_FAN;
  else return false;
  return true;
}

bool FaceMode(uint8_t kind, GLenum& mode) {
  static constexpr GLenum kModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
  if (kind > 2) return false;
  mode = kModes[kind];
  return true;
}

bool SameLayout(const TVertexLayout& a, const TgrPrimitive& p) {
  return a.Stride == p.Stride && a.PositionOffset == p.PositionOffset && a.NormalOffset == p.NormalOffset &&
         a.ColorOffset == p.ColorOffset && a.TexCoordOffset == p.TexCoordOffset;
}

// The vector helpers' arithmetic, inline for the per-frame normal loops:
// components in double precision, each stored one rounded to float.
inline TVector3f Load3(const float* p) { return {p[0], p[1], p[2]}; }

inline void Store3(float* p, const TVector3f& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// A value rounded to float that goes on into double arithmetic. The volatile
// keeps the rounding: GCC 12's vectoriser otherwise drops a float cast whose
// result feeds double arithmetic, and the last bit then differs from the helpers.
inline double Rounded(double value) {
  volatile float rounded = static_cast<float>(value);
  return rounded;
}

inline double LengthOf(const TVector3f& a) {
  const double x = a.x, y = a.y, z = a.z;
  return std::sqrt(x * x + y * y + z * z);
}

// As TVector::Add.
inline TVector3f Sum(const TVector3f& a, const TVector3f& b) {
  return {static_cast<float>(double(a.x) + b.x), static_cast<float>(double(a.y) + b.y),
          static_cast<float>(double(a.z) + b.z)};
}

// As TVector::Normalize: the factor is rounded to float first.
inline TVector3f UnitLength(const TVector3f& a) {
  const double factor = Rounded(1.0 / LengthOf(a));
  return {static_cast<float>(a.x * factor), static_cast<float>(a.y * factor), static_cast<float>(a.z * factor)};
}

// normalize((p1 - p2) x (p1 - p3)) as SubVector3, CrossVector3 and NormalizeVector3 compute it.
inline TVector3f UnitTriangleNormal(const TVector3f& p1, const TVector3f& p2, const TVector3f& p3) {
  // For (0,0,0), (1,0,0) and (0,1,0) the differences are (-1,0,0) and (0,-1,0), and the normal is
  // (0,0,1). Passing the corners in reverse order flips the sign.
  const double ax = Rounded(double(p1.x) - p2.x), ay = Rounded(double(p1.y) - p2.y),
               az = Rounded(double(p1.z) - p2.z);
  const double bx = Rounded(double(p1.x) - p3.x), by = Rounded(double(p1.y) - p3.y),
               bz = Rounded(double(p1.z) - p3.z);
  const double cx = Rounded(ay * bz - az * by), cy = Rounded(az * bx - ax * bz), cz = Rounded(ax * by - ay * bx);
  // Unlike in UnitLength, the factor is not rounded to float first; rounding it could change the
  // last bit of a normal.
  const double factor = 1.0 / std::sqrt(cx * cx + cy * cy + cz * cz);
  return {static_cast<float>(cx * factor), static_cast<float>(cy * factor), static_cast<float>(cz * factor)};
}

struct TStoredHeader {
  int32_t VertexCount = 0;
  int32_t IndexCount = 0;
  uint32_t Format = 0;
  int32_t TimeValue = 0;
};

TStoredHeader ReadStoredHeader(std::istream& stream, bool withChunk) {
  if (withChunk) ReadChunkHeader(stream);  // size and kind are not examined
  ReadInt32(stream);  // the stored stride: the stored format's layout replaces it
  TStoredHeader h;
  // These four follow the stride in the order WriteToStream puts them out, and the vertex floats
  // come right after TimeValue.
  h.VertexCount = ReadInt32(stream);
  h.IndexCount = ReadInt32(stream);
  h.Format = ReadUInt32(stream);
  h.TimeValue = ReadInt32(stream);
  return h;
}

// Runs before memory is taken for the counts: a negative one would become a huge size_t when the
// arrays are sized.
void CheckStoredCounts(const TStoredHeader& h) {
  const std::string refused = "Invalid primitive in stream: ";
  if (h.VertexCount < 0)
    throw platform::Error(refused + "vertex count " + std::to_string(h.VertexCount) + " refused: negative");
  if (h.IndexCount < 0)
    throw platform::Error(refused + "index count " + std::to_string(h.IndexCount) + " refused: negative");
  // As no index data follows, a huge count would not fail by running out of bytes; this limit is
  // what bounds the zero-filled list made from it.
  if (h.IndexCount > kMaxStreamIndexCount)
    throw platform::Error(refused + "index count " + std::to_string(h.IndexCount) + " refused: over the limit of " +
                          std::to_string(kMaxStreamIndexCount) + " (a stored primitive carries no index data)");
}

// Reads `count` little-endian floats block by block, so the memory taken
// follows the bytes really present, not the count a stream claims.
std::vector<float> ReadFloats(std::istream& stream, size_t count) {
  std::vector<float> values;
  std::vector<unsigned char> bytes;
  while (values.size() < count) {
    // For 20000 floats the first pass reads 16384, which is 65536 bytes, and the second the
    // remaining 3616. A count of 0 never enters the loop.
    const size_t block = std::min(kFloatsPerBlock, count - values.size());
    bytes.resize(block * 4);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<size_t>(stream.gcount()) != bytes.size()) throw platform::Error(kEarlyEnd);
    for (size_t i = 0; i < block; ++i) {
      const unsigned char* b = bytes.data() + 4 * i;
      // Assembling the bytes by value makes the result independent of the machine's byte order;
      // memcpy then takes the bits over as a float without breaking the aliasing rules.
      const uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
      float value;
      std::memcpy(&value, &bits, sizeof value);
      values.push_back(value);
    }
  }
  return values;
}

}  // namespace

// Orders the parts as position, normal, colour, then texture sets, counted in floats. Three-float
// positions, normals, four-float colours and two floats in set 0 put normals at 3, colours at 6
// and set 0 at 10, with a stride of 12. An absent part still gets an offset, so an offset does not
// prove that the part exists.
TVertexLayout LayoutOf(uint32_t format) {
  TVertexLayout layout;
  int32_t at = PositionSize(format);
  layout.NormalOffset = at;
  if (format & pfNormal) at += 3;
  layout.ColorOffset = at;
  at += ColorSize(format);
  for (int set = 0; set < kTexCoordSets; ++set) {
    layout.TexCoordOffset[static_cast<size_t>(set)] = at;
    at += TexSize(format, set);
  }
  layout.Stride = at;
  return layout;
}

TgrPrimitive::TgrPrimitive() {
  UsePositions3();
  UseTriangles();
  VertexFormat |= pfConstructed;
  SetVisible(true);
}

// Clears the other sizes too: a left-over four-float bit would make PositionSize reserve four
// floats.
void TgrPrimitive::UsePositions3() { VertexFormat = (VertexFormat & ~(pfPosition2 | pfPosition4)) | pfPosition3; }

void TgrPrimitive::UseTriangles() {
  VertexFormat = (VertexFormat & ~(pfTriangleStrip | pfTriangleFan)) | pfTriangles;
}

// Like the other Use methods, this only changes format bits. If that makes a layout already worked
// out stale, the painters draw nothing until UpdateLayout has run.
void TgrPrimitive::UseNormals() { VertexFormat |= pfNormal; }

void TgrPrimitive::UseTexCoords0() { VertexFormat |= pfTex0x2; }

void TgrPrimitive::UseTexCoords1() { VertexFormat |= pfTex1x2; }

void TgrPrimitive::SetFormat(uint32_t format) {
  VertexFormat = format;
  UpdateLayout();
}

// Moves no vertex data: floats already in Vertices are read by the new offsets from here on.
void TgrPrimitive::UpdateLayout() {
  const TVertexLayout layout = LayoutOf(VertexFormat);
  Stride = layout.Stride;
  PositionOffset = layout.PositionOffset;
  NormalOffset = layout.NormalOffset;
  ColorOffset = layout.ColorOffset;
  TexCoordOffset = layout.TexCoordOffset;
}

// A negative count becomes 0. The layout is worked out here only while the stride is 0, so later
// format changes need UpdateLayout before this call. Growing keeps the existing floats and appends
// zeros.
void TgrPrimitive::SetVertexCount(int32_t count) {
  VertexCount = std::max(count, 0);
  if (Stride == 0) UpdateLayout();
  Vertices.resize(static_cast<size_t>(VertexCount) * static_cast<size_t>(Stride), 0.0f);
}

void TgrPrimitive::SetIndexCount(int32_t count) {
  IndexCount = std::max(count, 0);
  Indices.resize(static_cast<size_t>(IndexCount), 0);
}

void TgrPrimitive::SetFaceCount(int32_t count) {
  FaceCount = std::max(count, 0);
  Faces.resize(static_cast<size_t>(FaceCount));
}

// Clamps the count to the whole vertices the array holds: VertexCount 4 with Stride 8 and 24
// floats gives 3. The stride test also prevents a division by zero.
int32_t TgrPrimitive::StoredVertices() const {
  if (Stride <= 0 || VertexCount <= 0) return 0;
  return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(VertexCount), Vertices.size() / static_cast<size_t>(Stride)));
}

int32_t TgrPrimitive::StoredIndices() const {
  return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(IndexCount, 0)), Indices.size()));
}

int32_t TgrPrimitive::StoredFaces() const {
  return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(FaceCount, 0)), Faces.size()));
}

// Returns null for a vertex outside the array and for floats that would cross into the next
// vertex: with Stride 6, three floats fit at offset 3 but not at offset 4. The pointer holds only
// until Vertices is resized or replaced.
float* TgrPrimitive::FloatsAt(int32_t index, int32_t offset, int32_t count) {
  if (index < 0 || index >= StoredVertices() || offset < 0 || offset + count > Stride) return nullptr;
  const size_t at = static_cast<size_t>(index) * static_cast<size_t>(Stride) + static_cast<size_t>(offset);
  if (at + static_cast<size_t>(count) > Vertices.size()) return nullptr;
  return Vertices.data() + at;
}

// A count of 0 checks only that the vertex exists, so this works for every position size; the
// caller must know how many floats follow.
float* TgrPrimitive::VertexAt(int32_t index) { return FloatsAt(index, 0, 0); }

float* TgrPrimitive::NormalAt(int32_t index) { return FloatsAt(index, NormalOffset, 3); }

void TgrPrimitive::SetVertex(int32_t index, float x, float y, float z) {
  // Without the three-float bit nothing is written; in a two-float position the third value would
  // land in the next part of the vertex.
  if (!(VertexFormat & pfPosition3)) return;
  if (float* p = FloatsAt(index, PositionOffset, 3)) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
  }
}

void TgrPrimitive::SetVertex(int32_t index, const TVector3f& v) { SetVertex(index, v.x, v.y, v.z); }

void TgrPrimitive::SetNormal(int32_t index, float x, float y, float z) {
  if (!(VertexFormat & pfNormal)) return;
  if (float* p = FloatsAt(index, NormalOffset, 3)) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
  }
}

void TgrPrimitive::SetNormal(int32_t index, const TVector3f& v) { SetNormal(index, v.x, v.y, v.z); }

void TgrPrimitive::SetTexCoord(int set, int32_t index, float u, float v) {
  // The set is checked before it picks format bits and an offset. In a three-float set only the
  // first two floats are written.
  if (set < 0 || set >= kTexCoordSets || TexSize(VertexFormat, set) == 0) return;
  if (float* p = FloatsAt(index, TexCoordOffset[static_cast<size_t>(set)], 2)) {
    p[0] = u;
    p[1] = v;
  }
}

// Has to run again when the index or face count goes to or from 0, because Action uses the stored
// choice. Faces matter only together with indices: without indices PaintPlain is chosen whatever
// FaceCount says.
void TgrPrimitive::ChoosePaint() {
  Paint = &TgrPrimitive::PaintPlain;
  if (IndexCount > 0) {
    Paint = &TgrPrimitive::PaintVertexArray;
    if (FaceCount > 0) Paint = &TgrPrimitive::PaintFace;
  }
}

void TgrPrimitive::ComputeNormals() {
  if (IndexCount > 0)
    SmoothNormals();
  else
    FlatNormals();
}

void TgrPrimitive::TriangleNormal(const TVector3f& p1, const TVector3f& p2, const TVector3f& p3,
                                  TVector3f& n) const {
  n = UnitTriangleNormal(p1, p2, p3);
}

// Has no range check of its own: callers pass indices below StoredVertices, after
// NormalsComputable has made sure that a vertex holds at least three floats.
TVector3f TgrPrimitive::PositionOf(int32_t index) const {
  return Load3(Vertices.data() + static_cast<size_t>(index) * static_cast<size_t>(Stride));
}

// Refuses a triangle with a corner outside the stored vertices. The unsigned cast turns -1 into
// 4294967295, so one comparison catches negative indices too. The caller must make sure that first
// + 2 lies inside Indices.
bool TgrPrimitive::IndexedTriangle(int32_t first, int32_t (&corners)[3]) const {
  const uint32_t vertices = static_cast<uint32_t>(StoredVertices());
  for (int k = 0; k < 3; ++k) {
    corners[k] = Indices[static_cast<size_t>(first + k)];
    if (static_cast<uint32_t>(corners[k]) >= vertices) return false;
  }
  return true;
}

bool TgrPrimitive::NormalsComputable(bool indexed) const {
  // The indexed loops take each three indices as a separate triangle, which does not fit strips
  // and fans.
  if (!(VertexFormat & pfNormal) || (indexed && !(VertexFormat & pfTriangles))) return false;
  // Positions are read as 3 floats and normals written as 3 inside each vertex.
  return Stride >= 3 && NormalOffset >= 0 && NormalOffset + 3 <= Stride;
}

void TgrPrimitive::FlatNormals() {
  if (!NormalsComputable(false)) return;
  const int32_t vertices = StoredVertices();
  // Vertices left over after the last full triangle keep their normals: with 7 vertices, vertex 6
  // is not touched.
  for (int32_t v = 0; v + 2 < vertices; v += 3) {
    // The corners go in last to first, the reverse of the indexed methods, so (0,0,0), (1,0,0),
    // (0,1,0) give (0,0,-1) here.
    const TVector3f n = UnitTriangleNormal(PositionOf(v + 2), PositionOf(v + 1), PositionOf(v));
    for (int32_t k = 0; k < 3; ++k) SetNormal(v + k, n);
  }
}

void TgrPrimitive::FlatIndexedNormals() {
  if (!NormalsComputable(true)) return;
  const int32_t indices = StoredIndices();
  for (int32_t i = 0; i + 2 < indices; i += 3) {
    int32_t c[3];
    if (!IndexedTriangle(i, c)) continue;
    const TVector3f n = UnitTriangleNormal(PositionOf(c[0]), PositionOf(c[1]), PositionOf(c[2]));
    // A vertex shared by several triangles ends up with the normal of the last one that uses it.
    for (int32_t k = 0; k < 3; ++k) SetNormal(c[k], n);
  }
}

// Runs every frame for a deformed mesh, so it walks the raw arrays; the checks
// above make every access below lie inside the stored vertices.
void TgrPrimitive::SmoothNormals() {
  if (!NormalsComputable(true)) return;
  const int32_t vertices = StoredVertices();
  // Without vertices every index is out of range and there is nothing to
  // write; the pointer sums below are only defined on a non-empty array.
  if (vertices == 0) return;
  const size_t stride = static_cast<size_t>(Stride);
  float* const data = Vertices.data();
  float* const normals = data + NormalOffset;
  // The normals serve as running sums, so they must start at zero or the previous run's values
  // would be mixed in.
  for (int32_t v = 0; v < vertices; ++v) Store3(normals + v * stride, {0.0f, 0.0f, 0.0f});
  const int32_t indices = StoredIndices();
  for (int32_t i = 0; i + 2 < indices; i += 3) {
    int32_t c[3];
    if (!IndexedTriangle(i, c)) continue;
    const TVector3f n = UnitTriangleNormal(Load3(data + c[0] * stride), Load3(data + c[1] * stride),
                                           Load3(data + c[2] * stride));
    for (int32_t k = 0; k < 3; ++k) {
      float* sum = normals + c[k] * stride;
      // Unit normals are added, so a triangle's area does not weigh in: (0,0,1) and (1,0,0) sum to
      // (1,0,1), which the last loop scales to about (0.707,0,0.707).
      Store3(sum, Sum(Load3(sum), n));
    }
  }
  for (int32_t v = 0; v < vertices; ++v) {
    float* sum = normals + v * stride;
    Store3(sum, UnitLength(Load3(sum)));
  }
}

// Takes over format and vertices only; indices, faces and TimeValue stay as they are. SetFormat
// goes first so that SetVertexCount sizes the array with the new stride.
bool TgrPrimitive::CopyFrom(const TgrPrimitive& source) {
  if (&source == this) return true;
  SetFormat(source.VertexFormat);
  SetVertexCount(source.VertexCount);
  const size_t count = std::min(Vertices.size(), source.Vertices.size());
  std::copy_n(source.Vertices.begin(), count, Vertices.begin());
  return true;
}

bool TgrPrimitive::Action() {
  // Hidden or tagged primitives skip only the painting; TgrPositional::Action still runs for them.
  if (Visible && Tag == 0) {
    const TPaint paint = Paint != nullptr ? Paint : &TgrPrimitive::PaintPlain;
    (this->*paint)();
  }
  TgrPositional::Action();
  return CheckGLError("TgrPrimitive.Action") == 0;
}

bool TgrPrimitive::LayoutCurrent() const { return SameLayout(LayoutOf(VertexFormat), *this); }

void TgrPrimitive::PaintPlain() {
  const uint32_t f = VertexFormat;
  // Has to precede glBegin, since glEnable is not allowed between glBegin and glEnd. The error
  // check waits until after glEnd for the same reason.
  if (f & (pfColor3 | pfColor4)) GL.glEnable(GL_COLOR_MATERIAL);
  GLenum mode;
  if (LayoutCurrent() && PrimitiveMode(f, mode)) {
    GL.glBegin(mode);
    const int32_t vertices = StoredVertices();
    for (int32_t v = 0; v < vertices; ++v) {
      const float* b = Vertices.data() + static_cast<size_t>(v) * static_cast<size_t>(Stride);
      // Normal, colour and texture coordinates must go before the position: glVertex emits the
      // vertex with whatever attributes are current at that moment.
      if (f & pfNormal) GL.glNormal3fv(b + NormalOffset);
      if (f & pfColor3) GL.glColor3fv(b + ColorOffset);
      else if (f & pfColor4) GL.glColor4fv(b + ColorOffset);
      if (f & pfTex0x2) GL.glTexCoord2fv(b + TexCoordOffset[0]);
      else if (f & pfTex0x3) GL.glTexCoord3fv(b + TexCoordOffset[0]);
      if ((f & pfTex1x2) && GL.glMultiTexCoord2fvARB != nullptr)
        GL.glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, b + TexCoordOffset[1]);
      if (f & pfPosition4) GL.glVertex4fv(b);
      else if (f & pfPosition3) GL.glVertex3fv(b);
      else if (f & pfPosition2) GL.glVertex2fv(b);
    }
    GL.glEnd();
  }
  CheckGLError("TgrPrimitive.PaintPlain");
}

bool TgrPrimitive::ArraysDrawable() const {
  return LayoutCurrent() && ArrayPositionSize(VertexFormat) != 0 && StoredVertices() > 0;
}

// OpenGL does not check indices into client arrays, so a bad one could make it read outside
// Vertices; a single one therefore rejects the whole run. The caller makes sure that the run
// itself lies inside Indices.
bool TgrPrimitive::IndicesInRange(int32_t first, int32_t count) const {
  const int32_t vertices = StoredVertices();
  const int32_t* run = Indices.data() + first;
  for (int32_t i = 0; i < count; ++i)
    if (run[i] < 0 || run[i] >= vertices) return false;
  return true;
}

void TgrPrimitive::EnableArrays() {
  const uint32_t f = VertexFormat;
  // OpenGL counts the stride in bytes: 8 floats make 32.
  const GLsizei stride = static_cast<GLsizei>(Stride * sizeof(float));
  GL.glEnableClientState(GL_VERTEX_ARRAY);
  // OpenGL keeps this address and reads through it when drawing, so Vertices must not be resized
  // before glDrawElements has run.
  GL.glVertexPointer(ArrayPositionSize(f), GL_FLOAT, stride, Vertices.data());
  CheckGLError("TgrPrimitive.PaintVertexArray");
  if (const int32_t size = TexSize(f, 0)) {
    GL.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    GL.glTexCoordPointer(size, GL_FLOAT, stride, Vertices.data() + TexCoordOffset[0]);
  } else {
    // Client state outlasts a draw: an array left enabled by an earlier primitive would be read
    // through its old pointer.
    GL.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (f & pfNormal) {
    GL.glEnableClientState(GL_NORMAL_ARRAY);
    GL.glNormalPointer(GL_FLOAT, stride, Vertices.data() + NormalOffset);
  } else {
    GL.glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (const int32_t size = ColorSize(f)) {
    GL.glEnableClientState(GL_COLOR_ARRAY);
    GL.glEnable(GL_COLOR_MATERIAL);
    GL.glColorPointer(size, GL_FLOAT, stride, Vertices.data() + ColorOffset);
  } else {
    GL.glDisableClientState(GL_COLOR_ARRAY);
  }
}

void TgrPrimitive::PaintVertexArray() {
  if (ArraysDrawable()) {
    EnableArrays();
    GLenum mode;
    const int32_t indices = StoredIndices();
    if (PrimitiveMode(VertexFormat, mode) && IndicesInRange(0, indices))
      GL.glDrawElements(mode, indices, GL_UNSIGNED_INT, Indices.data());
  }
  CheckGLError("TgrPrimitive.PaintVertexArray");
}

void TgrPrimitive::PaintFace() {
  if (ArraysDrawable()) {
    EnableArrays();
    const int32_t indices = StoredIndices();
    const int32_t faces = StoredFaces();
    for (int32_t r = 0; r < faces; ++r) {
      const TgrMeshFace& face = Faces[static_cast<size_t>(r)];
      GLenum mode;
      if (!FaceMode(face.Kind, mode)) continue;
      // Testing First and Count for negative values first keeps the subtraction from overflowing,
      // which First + Count could do. With 12 indices, First 9 passes with Count 3 and is skipped
      // with Count 4.
      if (face.First < 0 || face.Count < 0 || face.Count > indices - face.First) continue;
      if (!IndicesInRange(face.First, face.Count)) continue;
      GL.glDrawElements(mode, face.Count, GL_UNSIGNED_INT, Indices.data() + face.First);
    }
  }
  CheckGLError("TgrPrimitive.PaintFace");
}

void TgrPrimitive::WriteToStream(std::ostream& stream, bool withChunk) {
  TMasterChuncer chuncer(withChunk ? &stream : nullptr);
  chuncer.BeginChunk(kPrimitiveChunkId, kPrimitiveChunkParam1, kPrimitiveChunkParam2);
  WriteInt32(stream, Stride);
  WriteInt32(stream, VertexCount);
  WriteInt32(stream, IndexCount);
  WriteUInt32(stream, VertexFormat);
  WriteInt32(stream, TimeValue);
  // Floats missing from the array go out as 0, so the data has the length that the written count
  // and stride promise. The reader derives its stride from VertexFormat, so the layout must be
  // current when this runs.
  const size_t count = static_cast<size_t>(std::max(VertexCount, 0)) * static_cast<size_t>(std::max(Stride, 0));
  for (size_t i = 0; i < count; ++i) WriteFloat(stream, i < Vertices.size() ? Vertices[i] : 0.0f);
  chuncer.EndChunk();
}

void TgrPrimitive::ReadFromStream(std::istream& stream, bool withChunk) {
  TStoredHeader stored;
  try {
    // Filled into a local, so a failure leaves the primitive unchanged. A header cut short gets
    // the same message as vertex data cut short.
    stored = ReadStoredHeader(stream, withChunk);
  } catch (const platform::Error&) {
    throw platform::Error(kEarlyEnd);
  }
  CheckStoredCounts(stored);
  const TVertexLayout layout = LayoutOf(stored.Format);
  std::vector<float> data =
      ReadFloats(stream, static_cast<size_t>(stored.VertexCount) * static_cast<size_t>(layout.Stride));
  // Everything is read: only now does the primitive change.
  SetFormat(stored.Format);
  VertexCount = stored.VertexCount;
  Vertices = std::move(data);
  IndexCount = stored.IndexCount;
  // The list gets its stored length but only zeros, so the real indices have to be filled in
  // afterwards.
  Indices.assign(static_cast<size_t>(stored.IndexCount), 0);
  TimeValue = stored.TimeValue;
}

}  // namespace moxa::gr
