/*
 * Makes up for the parts of desktop OpenGL 1.1 that a browser's emulation lacks, by standing
 * between the program and the emulation's function table. InstallGLCompat copies the table to
 * Lower and puts the layer's functions in it; most of them record their arguments in the shared
 * CompatState and pass the call down. That record feeds the attribute stacks, which copy it on a
 * push and replay the masked groups on a pop. It also feeds the draw calls, which build sphere-map
 * coordinates from the recorded client arrays. State changed by calling the lower table directly
 * escapes the record.
 */
#include "gr/gl_compat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "gr/texmap.h"

namespace moxa::gr {
namespace {

using Color = std::array<GLfloat, 4>;

// One client array as the program last set it. A Stride of 0 means tightly packed, as in OpenGL.
// Pointer is borrowed, so the program's memory must stay valid until the draw.
struct ClientArray {
  bool Enabled = false;
  GLint Size = 4;
  GLenum Type = GL_FLOAT;
  GLsizei Stride = 0;
  const void* Pointer = nullptr;
};

// The state the layer keeps, saved whole on the attribute stacks and put
// back per group.
struct CompatState {
  // Holds only capabilities that were switched at least once; IsOn supplies the default for the
  // others.
  std::map<GLenum, bool> Enabled;
  GLenum BlendSource = GL_ONE, BlendDestination = GL_ZERO;
  GLenum DepthFunc = GL_LESS;
  GLboolean DepthMask = GL_TRUE;
  std::array<GLboolean, 4> ColorMask{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  Color ClearColor{0, 0, 0, 0};
  Color Current{1, 1, 1, 1};
  // The initial viewport depends on the window and is not known here, so a pop restores one only
  // if it had been set before the push. ScissorSet works the same way.
  bool ViewportSet = false;
  std::array<GLint, 4> Viewport{};
  bool ScissorSet = false;
  std::array<GLint, 4> Scissor{};
  GLenum MatrixMode = GL_MODELVIEW;
  GLuint Texture2D = 0;
  GLint TexEnvMode = GL_MODULATE;
  // Indexed by coordinate: S, T, R, Q are 0 to 3.
  std::array<GLint, 4> TexGenMode{GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR};
  GLenum ColorMaterialFace = GL_FRONT_AND_BACK;
  GLenum ColorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  GLfloat TwoSide = 0.0f;
  Color MaterialAmbient{0.2f, 0.2f, 0.2f, 1.0f};
  Color MaterialDiffuse{0.8f, 0.8f, 0.8f, 1.0f};
  GLfloat PointSize = 1.0f;
  // Client state.
  GLint UnpackAlignment = 4;
  ClientArray Vertex, Normal, TexCoord, ColorArray;
};

// The whole memory of the layer. Lower holds the functions the calls go down to, while Table is
// the live table, which carries the layer's own functions.
struct Layer {
  bool Installed = false;
  TGLTable* Table = nullptr;  // the table the layer is installed in
  TGLTable Lower;
  CompatState State;
  // Each entry pairs the pushed mask with a full copy of the state; the mask is applied only at
  // the pop.
  std::vector<std::pair<GLbitfield, CompatState>> AttribStack;
  std::vector<std::pair<GLbitfield, CompatState>> ClientStack;
  // Kept between draws so that their storage is reused instead of allocated for each call.
  std::vector<GLushort> ShortIndices;  // the last draw's indices as 16-bit ones
  std::vector<GLfloat> Generated;  // the last draw's vertices with sphere-map coordinates
};

// OpenGL entry points have no parameter for an object, so the layer has to be reachable globally.
// The static is built on first use.
Layer& L() {
  static Layer layer;
  return layer;
}
CompatState& S() { return L().State; }
TGLTable& Down() { return L().Lower; }

// Calls an entry of the layer below when it has one: the emulation offers
// only part of OpenGL 1.1. A statement: DOWN(glEnable)(cap);
#define DOWN(name) \
  if (Down().name != nullptr) Down().name

// OpenGL starts with everything off except dithering and multisampling.
bool DefaultEnabled(GLenum cap) { return cap == GL_DITHER || cap == GL_MULTISAMPLE; }

bool IsOn(const CompatState& state, GLenum cap) {
  const auto found = state.Enabled.find(cap);
  return found == state.Enabled.end() ? DefaultEnabled(cap) : found->second;
}

// --- enables ---

void APIENTRY Enable(GLenum cap) {
  S().Enabled[cap] = true;
  DOWN(glEnable)(cap);
}

void APIENTRY Disable(GLenum cap) {
  S().Enabled[cap] = false;
  DOWN(glDisable)(cap);
}

// Answered from the record alone, without a query to the layer below.
GLboolean APIENTRY IsEnabled(GLenum cap) { return IsOn(S(), cap) ? GL_TRUE : GL_FALSE; }

void SetCap(GLenum cap, bool on) {
  // Saves the call down when nothing changes: restoring GL_BLEND to off when it was never enabled
  // sends nothing.
  if (IsOn(S(), cap) == on) return;
  if (on)
    Enable(cap);
  else
    Disable(cap);
}

// --- state kept for the stacks ---

void APIENTRY BlendFunc(GLenum source, GLenum destination) {
  S().BlendSource = source;
  S().BlendDestination = destination;
  DOWN(glBlendFunc)(source, destination);
}

void APIENTRY DepthFunc(GLenum func) {
  S().DepthFunc = func;
  DOWN(glDepthFunc)(func);
}

void APIENTRY DepthMask(GLboolean flag) {
  S().DepthMask = flag;
  DOWN(glDepthMask)(flag);
}

void APIENTRY ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  S().ColorMask = {r, g, b, a};
  DOWN(glColorMask)(r, g, b, a);
}

void APIENTRY ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  S().ClearColor = {r, g, b, a};
  DOWN(glClearColor)(r, g, b, a);
}

void APIENTRY Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  S().ViewportSet = true;
  S().Viewport = {x, y, width, height};
  DOWN(glViewport)(x, y, width, height);
}

void APIENTRY Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  S().ScissorSet = true;
  S().Scissor = {x, y, width, height};
  DOWN(glScissor)(x, y, width, height);
}

void APIENTRY MatrixMode(GLenum mode) {
  S().MatrixMode = mode;
  DOWN(glMatrixMode)(mode);
}

void APIENTRY BindTexture(GLenum target, GLuint texture) {
  // Only the 2D binding is recorded, so it is the only one a pop of the texture group binds again.
  if (target == GL_TEXTURE_2D) S().Texture2D = texture;
  DOWN(glBindTexture)(target, texture);
}

void APIENTRY TexEnvi(GLenum target, GLenum pname, GLint param) {
  if (target == GL_TEXTURE_ENV && pname == GL_TEXTURE_ENV_MODE) S().TexEnvMode = param;
  DOWN(glTexEnvi)(target, pname, param);
}

void APIENTRY PointSize(GLfloat size) {
  S().PointSize = size;
  DOWN(glPointSize)(size);
}

void APIENTRY LightModelf(GLenum pname, GLfloat param) {
  if (pname == GL_LIGHT_MODEL_TWO_SIDE) S().TwoSide = param;
  DOWN(glLightModelf)(pname, param);
}

// The emulation takes one material colour per call and only front or both faces.
void SetMaterial(GLenum face, GLenum pname, const GLfloat* values) {
  const Color color{values[0], values[1], values[2], values[3]};
  // The record has no face: the last colour set for either side is what a pop of the lighting
  // group puts back on both.
  if (pname == GL_AMBIENT || pname == GL_AMBIENT_AND_DIFFUSE) S().MaterialAmbient = color;
  if (pname == GL_DIFFUSE || pname == GL_AMBIENT_AND_DIFFUSE) S().MaterialDiffuse = color;
  const GLenum downFace = face == GL_BACK ? GL_FRONT_AND_BACK : face;
  // The braces are needed here: DOWN expands to an if of its own, which would otherwise take the
  // else.
  if (pname == GL_AMBIENT_AND_DIFFUSE) {
    DOWN(glMaterialfv)(downFace, GL_AMBIENT, values);
    DOWN(glMaterialfv)(downFace, GL_DIFFUSE, values);
  } else {
    DOWN(glMaterialfv)(downFace, pname, values);
  }
}

void APIENTRY Materialfv(GLenum face, GLenum pname, const GLfloat* values) { SetMaterial(face, pname, values); }

void APIENTRY ColorMaterial(GLenum face, GLenum mode) {
  // Nothing goes down. SetColor does the tracking itself by turning each new colour into a
  // material while GL_COLOR_MATERIAL is on.
  S().ColorMaterialFace = face;
  S().ColorMaterialMode = mode;
}

// --- current colour and colour material ---

void SetColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  // All four colour entry points end here, so the record, the lower colour and the tracked
  // material change together. The three-component forms supply an alpha of 1.
  S().Current = {r, g, b, a};
  DOWN(glColor4f)(r, g, b, a);
  if (!IsOn(S(), GL_COLOR_MATERIAL)) return;
  const GLfloat color[4] = {r, g, b, a};
  SetMaterial(S().ColorMaterialFace, S().ColorMaterialMode, color);
}

void APIENTRY Color3f(GLfloat r, GLfloat g, GLfloat b) { SetColor(r, g, b, 1.0f); }
void APIENTRY Color3fv(const GLfloat* v) { SetColor(v[0], v[1], v[2], 1.0f); }
void APIENTRY Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { SetColor(r, g, b, a); }
void APIENTRY Color4fv(const GLfloat* v) { SetColor(v[0], v[1], v[2], v[3]); }

// --- forms the emulation lacks, made from the ones it has ---

void APIENTRY Normal3fv(const GLfloat* v) { DOWN(glNormal3f)(v[0], v[1], v[2]); }
void APIENTRY Vertex2d(GLdouble x, GLdouble y) { DOWN(glVertex2f)(static_cast<GLfloat>(x), static_cast<GLfloat>(y)); }

// The browser always draws into a back buffer, which WebGL does not report.
void APIENTRY GetIntegerv(GLenum pname, GLint* data) {
  if (pname == GL_DOUBLEBUFFER) {
    *data = 1;
    return;
  }
  DOWN(glGetIntegerv)(pname, data);
}

// --- texture generation ---

void APIENTRY TexGeni(GLenum coord, GLenum pname, GLint param) {
  // GL_S to GL_Q are consecutive, so GL_T gives 1. The subtraction is unsigned, so a value below
  // GL_S wraps to a huge number and fails the test for 4.
  const GLenum index = coord - GL_S;
  if (pname == GL_TEXTURE_GEN_MODE && index < 4) S().TexGenMode[index] = param;
}

// Accepts the planes and drops them; of the generation modes only the sphere map is acted on, and
// it needs none.
void APIENTRY TexGenfv(GLenum /*coord*/, GLenum /*pname*/, const GLfloat* /*params*/) {}

bool SphereMapOn() {
  // Both S and T must be enabled and set to the sphere map. With only one of them the draw goes
  // down without generated coordinates.
  const CompatState& s = S();
  return IsOn(s, GL_TEXTURE_GEN_S) && IsOn(s, GL_TEXTURE_GEN_T) && s.TexGenMode[0] == GL_SPHERE_MAP &&
         s.TexGenMode[1] == GL_SPHERE_MAP;
}

// --- client arrays ---

ClientArray* ArrayOf(GLenum array) {
  // Null for an array the layer does not track. Begin, End and RestoreArray use the result
  // unchecked, which holds because they pass only the four names listed here.
  switch (array) {
    case GL_VERTEX_ARRAY: return &S().Vertex;
    case GL_NORMAL_ARRAY: return &S().Normal;
    case GL_TEXTURE_COORD_ARRAY: return &S().TexCoord;
    case GL_COLOR_ARRAY: return &S().ColorArray;
    default: return nullptr;
  }
}

void APIENTRY EnableClientState(GLenum array) {
  if (ClientArray* a = ArrayOf(array)) a->Enabled = true;
  DOWN(glEnableClientState)(array);
}

void APIENTRY DisableClientState(GLenum array) {
  if (ClientArray* a = ArrayOf(array)) a->Enabled = false;
  DOWN(glDisableClientState)(array);
}

void APIENTRY VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  // The braces replace the whole record, so the enabled flag is carried over by hand: setting a
  // pointer must not switch the array. The other pointer functions do likewise.
  S().Vertex = {S().Vertex.Enabled, size, type, stride, pointer};
  DOWN(glVertexPointer)(size, type, stride, pointer);
}

void APIENTRY NormalPointer(GLenum type, GLsizei stride, const void* pointer) {
  // Normals have no size argument in OpenGL; they always have 3 components.
  S().Normal = {S().Normal.Enabled, 3, type, stride, pointer};
  DOWN(glNormalPointer)(type, stride, pointer);
}

void APIENTRY TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  S().TexCoord = {S().TexCoord.Enabled, size, type, stride, pointer};
  DOWN(glTexCoordPointer)(size, type, stride, pointer);
}

void APIENTRY ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  S().ColorArray = {S().ColorArray.Enabled, size, type, stride, pointer};
  DOWN(glColorPointer)(size, type, stride, pointer);
}

void APIENTRY PixelStorei(GLenum pname, GLint param) {
  if (pname == GL_UNPACK_ALIGNMENT) S().UnpackAlignment = param;
  DOWN(glPixelStorei)(pname, param);
}

// --- sphere map at draw time ---

const GLfloat* FloatsAt(const ClientArray& array, GLint index) {
  // The stride is in bytes: a packed array of 3 floats steps 12, so vertex 2 starts at byte 24.
  // The array must hold floats, which callers check with UsableArray.
  const size_t stride = array.Stride != 0 ? static_cast<size_t>(array.Stride) : sizeof(GLfloat) * array.Size;
  return reinterpret_cast<const GLfloat*>(static_cast<const uint8_t*>(array.Pointer) + stride * index);
}

// The inverse transpose of the upper 3 x 3 of a column-major 4 x 4 matrix,
// row-major: the matrix that takes normals to eye space.
std::array<float, 9> NormalMatrix(const GLfloat* m) {
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  // The matrix of cofactors divided by the determinant is the inverse transpose. For a pure scale
  // by 2 each diagonal cofactor is 4 and the determinant 8, so normals are scaled by 0.5.
  const float cofactor[9] = {e * i - f * h, f * g - d * i, d * h - e * g,
                             c * h - b * i, a * i - c * g, b * g - a * h,
                             b * f - c * e, c * d - a * f, a * e - b * d};
  float det = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
  // A singular matrix has no inverse; dividing by 1 keeps the numbers finite.
  if (det == 0.0f) det = 1.0f;
  std::array<float, 9> n{};
  for (int k = 0; k < 9; ++k) n[k] = cofactor[k] / det;
  return n;
}

// One vertex of the array drawn with generated coordinates: the emulation
// takes client arrays only interleaved with one stride, so position, normal,
// colour and the coordinates are copied into one array.
constexpr size_t kPositionAt = 0, kNormalAt = 4, kColorAt = 7, kTexCoordAt = 11, kVertexFloats = 13;

bool UsableArray(const ClientArray& array) {
  // Arrays of another type count as absent, because FloatsAt reads floats only.
  return array.Enabled && array.Pointer != nullptr && array.Type == GL_FLOAT;
}

void GenerateSphereMap(GLint vertexCount) {
  const CompatState& s = S();
  std::vector<GLfloat>& out = L().Generated;
  // Clears the whole buffer, so components that the source arrays do not supply are 0.
  out.assign(static_cast<size_t>(vertexCount) * kVertexFloats, 0.0f);
  GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The identity above stands in when the layer below cannot report the matrix.
  if (Down().glGetFloatv != nullptr) Down().glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const std::array<float, 9> n = NormalMatrix(m);
  const bool normals = UsableArray(s.Normal);
  const bool colors = UsableArray(s.ColorArray);
  for (GLint v = 0; v < vertexCount; ++v) {
    GLfloat* o = &out[static_cast<size_t>(v) * kVertexFloats];
    const GLfloat* p = FloatsAt(s.Vertex, v);
    // Set before the copy so that a fourth component from the array can replace it: a 3-component
    // (1, 2, 3) becomes (1, 2, 3, 1), while a 4-component array keeps its own w.
    o[kPositionAt + 3] = 1.0f;
    for (GLint c = 0; c < std::min<GLint>(s.Vertex.Size, 4); ++c) o[kPositionAt + c] = p[c];
    const float x = o[0], y = o[1], z = o[2], w = o[3];
    // The matrix is column-major, so the translation sits in m[12] to m[14] and is scaled by w.
    const float eye[3] = {m[0] * x + m[4] * y + m[8] * z + m[12] * w, m[1] * x + m[5] * y + m[9] * z + m[13] * w,
                          m[2] * x + m[6] * y + m[10] * z + m[14] * w};
    const GLfloat* q = normals ? FloatsAt(s.Normal, v) : nullptr;
    // Without a usable normal array every vertex faces along the positive z axis.
    const float nx = q ? q[0] : 0.0f, ny = q ? q[1] : 0.0f, nz = q ? q[2] : 1.0f;
    o[kNormalAt] = nx;
    o[kNormalAt + 1] = ny;
    o[kNormalAt + 2] = nz;
    if (colors) {
      const GLfloat* c = FloatsAt(s.ColorArray, v);
      for (GLint k = 0; k < std::min<GLint>(s.ColorArray.Size, 4); ++k) o[kColorAt + k] = c[k];
    }
    // Uses the inverse transpose, not the model-view matrix, so normals stay perpendicular to the
    // surface under uneven scaling. SphereMapCoords normalises the result.
    const float eyeNormal[3] = {n[0] * nx + n[1] * ny + n[2] * nz, n[3] * nx + n[4] * ny + n[5] * nz,
                                n[6] * nx + n[7] * ny + n[8] * nz};
    SphereMapCoords(eye, eyeNormal, &o[kTexCoordAt], &o[kTexCoordAt + 1]);
  }
}

// Immediate mode: OpenGL ignores the client arrays between glBegin and glEnd,
// the emulation draws with them; they are switched off below for the while.
constexpr GLenum kClientArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY};

void APIENTRY Begin(GLenum mode) {
  // Switches off only below; the Enabled flags stay as the program set them and tell End which
  // arrays to switch on again.
  for (GLenum array : kClientArrays)
    if (ArrayOf(array)->Enabled) {
      DOWN(glDisableClientState)(array);
    }
  DOWN(glBegin)(mode);
}

void APIENTRY End() {
  // Must come before the arrays return, or the emulation could use them for the immediate-mode
  // vertices.
  DOWN(glEnd)();
  for (GLenum array : kClientArrays)
    if (ArrayOf(array)->Enabled) {
      DOWN(glEnableClientState)(array);
    }
}

// Goes straight to the layer below, so the record still holds the program's pointers while the
// lower layer reads the generated ones. Null pointers are skipped, as there is nothing to point
// at.
void PointDownAt(const ClientArray& vertex, const ClientArray& normal, const ClientArray& color) {
  if (vertex.Pointer != nullptr) {
    DOWN(glVertexPointer)(vertex.Size, vertex.Type, vertex.Stride, vertex.Pointer);
  }
  if (normal.Pointer != nullptr) {
    DOWN(glNormalPointer)(normal.Type, normal.Stride, normal.Pointer);
  }
  if (color.Pointer != nullptr) {
    DOWN(glColorPointer)(color.Size, color.Type, color.Stride, color.Pointer);
  }
}

// The generated coordinates go to the texture unit active at the draw (the
// one the generation was set up on); the client arrays' unit is switched to
// it for the draw and back to unit 0 after.
void SelectClientUnit(GLint unit) {
  // Looks in the live table at each draw, so an entry placed there after the installation is used
  // too. Without multitexturing there is just one unit and nothing to select.
  TGLTable* table = L().Table;
  if (table != nullptr && table->glClientActiveTextureARB != nullptr)
    table->glClientActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
}

GLint ActiveUnit() {
  GLint active = GL_TEXTURE0_ARB;
  TGLTable* table = L().Table;
  if (table == nullptr || table->glActiveTextureARB == nullptr) return 0;
  DOWN(glGetIntegerv)(GL_ACTIVE_TEXTURE_ARB, &active);
  // Turns the enum into a number: GL_TEXTURE0_ARB + 1 gives 1. An answer outside 32 units counts
  // as unit 0.
  return active >= GL_TEXTURE0_ARB && active < GL_TEXTURE0_ARB + 32 ? active - GL_TEXTURE0_ARB : 0;
}

// Draws with the generated coordinates as a client array; false when no
// sphere map is on. The emulation takes client arrays only interleaved with
// one stride, so the vertices are copied with their coordinates.
template <typename Draw>
bool DrawSphereMapped(GLint vertexCount, Draw draw) {
  const CompatState& s = S();
  // Returning false leaves the draw to the caller, so each draw call happens exactly once on
  // either path.
  if (!SphereMapOn() || vertexCount <= 0 || !UsableArray(s.Vertex)) return false;
  GenerateSphereMap(vertexCount);
  const GLfloat* base = L().Generated.data();
  // 13 floats of 4 bytes make 52 bytes from one vertex to the next, for all four arrays.
  const GLsizei stride = static_cast<GLsizei>(kVertexFloats * sizeof(GLfloat));
  const ClientArray vertex{true, std::min<GLint>(s.Vertex.Size, 4), GL_FLOAT, stride, base + kPositionAt};
  const ClientArray normal{true, 3, GL_FLOAT, stride, base + kNormalAt};
  const ClientArray color{true, std::min<GLint>(s.ColorArray.Size, 4), GL_FLOAT, stride, base + kColorAt};
  const GLint unit = ActiveUnit();
  PointDownAt(vertex, normal, color);
  SelectClientUnit(unit);
  DOWN(glTexCoordPointer)(2, GL_FLOAT, stride, base + kTexCoordAt);
  DOWN(glEnableClientState)(GL_TEXTURE_COORD_ARRAY);
  // The lambda must draw with the caller's own indices or range, since the copied vertices keep
  // their numbers.
  draw();
  DOWN(glDisableClientState)(GL_TEXTURE_COORD_ARRAY);
  SelectClientUnit(0);
  // The record was not touched, so it can put the program's vertex, normal and colour pointers
  // back.
  PointDownAt(s.Vertex, s.Normal, s.ColorArray);
  return true;
}

GLint IndexCountOf(GLsizei count, GLenum type, const void* indices) {
  // Starts at -1 so that no indices give 0 vertices. Indices 0, 2, 5 give 6: vertices 0 to 5 must
  // exist, including those no index names.
  GLint highest = -1;
  for (GLsizei i = 0; i < count; ++i) {
    GLint index = 0;
    if (type == GL_UNSIGNED_INT)
      index = static_cast<GLint>(static_cast<const GLuint*>(indices)[i]);
    else if (type == GL_UNSIGNED_SHORT)
      index = static_cast<const GLushort*>(indices)[i];
    else
      index = static_cast<const GLubyte*>(indices)[i];
    highest = std::max(highest, index);
  }
  return highest + 1;
}

// The emulation reads client-side indices as 16-bit ones whatever their
// type: 32-bit indices are handed down as 16-bit ones (all the project's
// meshes have fewer than 65536 vertices; a larger index is drawn as it is).
// The emulation reads client-side indices as 16-bit ones whatever their
// type: 32-bit indices are handed down as 16-bit ones (all the project's
// meshes have fewer than 65536 vertices; a larger index is drawn as it is).
void APIENTRY DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  // Without an index pointer the count stays 0, so neither the conversion nor the sphere map reads
  // through it.
  const GLint vertices = indices != nullptr ? IndexCountOf(count, type, indices) : 0;
  const auto indexAt = [&](GLsizei i) -> GLint {
    if (type == GL_UNSIGNED_INT) return static_cast<GLint>(static_cast<const GLuint*>(indices)[i]);
    if (type == GL_UNSIGNED_SHORT) return static_cast<const GLushort*>(indices)[i];
    return static_cast<const GLubyte*>(indices)[i];
  };
  // 65536 vertices mean a highest index of 65535, the last one that fits 16 bits. Beyond that the
  // narrowing cast would change which vertex is drawn.
  if (type == GL_UNSIGNED_INT && vertices > 0 && vertices <= 65536) {
    std::vector<GLushort>& shorts = L().ShortIndices;
    shorts.resize(static_cast<size_t>(count));
    for (GLsizei i = 0; i < count; ++i) shorts[static_cast<size_t>(i)] = static_cast<GLushort>(indexAt(i));
    const auto draw = [&] { DOWN(glDrawElements)(mode, count, GL_UNSIGNED_SHORT, shorts.data()); };
    // Both paths use the same lambda, so the narrowed indices also serve the sphere-mapped draw.
    if (!DrawSphereMapped(vertices, draw)) draw();
    return;
  }
  const auto draw = [&] { DOWN(glDrawElements)(mode, count, type, indices); };
  if (!DrawSphereMapped(vertices, draw)) draw();
}

void APIENTRY DrawArrays(GLenum mode, GLint first, GLsizei count) {
  const auto draw = [&] { DOWN(glDrawArrays)(mode, first, count); };
  // The copy starts at vertex 0 while the draw starts at first, so first + count vertices are
  // needed: a first of 4 and a count of 3 take 7.
  if (!DrawSphereMapped(first + count, draw)) draw();
}

// --- textures ---

size_t RowBytes(size_t bytes, GLint alignment) {
  // Rounds up to the next multiple: 15 bytes under alignment 4 become (15 + 3) / 4 * 4 = 16. An
  // alignment of 0 or less counts as 1.
  const size_t a = alignment > 0 ? static_cast<size_t>(alignment) : 1;
  return (bytes + a - 1) / a * a;
}

GLint ComponentsOf(GLenum format) {
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    // GL_RGBA lands here, as does any format not named above.
    default: return 4;
  }
}

void APIENTRY TexImage2D(GLenum target, GLint level, GLint /*internalFormat*/, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
  if (format != GL_ALPHA || type != GL_UNSIGNED_BYTE || pixels == nullptr || width <= 0 || height <= 0) {
    // WebGL wants the internal format to equal the format, so the program's internal format is
    // ignored and format is given twice.
    DOWN(glTexImage2D)(target, level, static_cast<GLint>(format), width, height, border, format, type, pixels);
    return;
  }
  const GLint alignment = S().UnpackAlignment;
  // Rows are padded on both sides: with width 3 and alignment 4 the source row takes 4 bytes, and
  // the converted row of 6 bytes takes 8.
  const size_t inRow = RowBytes(static_cast<size_t>(width), alignment);
  const size_t outRow = RowBytes(static_cast<size_t>(width) * 2, alignment);
  std::vector<uint8_t> converted(outRow * static_cast<size_t>(height), 0);
  const auto* in = static_cast<const uint8_t*>(pixels);
  for (GLsizei y = 0; y < height; ++y)
    for (GLsizei x = 0; x < width; ++x) {
      // WebGL samples an alpha texture with black as its colour, which would darken a modulated
      // surface; desktop OpenGL leaves the colour alone. Full luminance beside the alpha gives the
      // desktop result.
      converted[outRow * y + 2 * x] = 255;
      converted[outRow * y + 2 * x + 1] = in[inRow * y + x];
    }
  DOWN(glTexImage2D)(target, level, GL_LUMINANCE_ALPHA, width, height, border, GL_LUMINANCE_ALPHA, type,
                      converted.data());
}

void APIENTRY TexParameteri(GLenum target, GLenum pname, GLint param) {
  // WebGL has no GL_CLAMP, and clamping to the edge is its nearest wrap mode.
  if ((pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) && param == GL_CLAMP) param = GL_CLAMP_TO_EDGE;
  DOWN(glTexParameteri)(target, pname, param);
}

// Tightly packed copy of a picture stored with the unpack alignment.
std::vector<uint8_t> Packed(const uint8_t* pixels, int width, int height, int components) {
  const size_t row = static_cast<size_t>(width) * components;
  const size_t stride = RowBytes(row, S().UnpackAlignment);
  std::vector<uint8_t> packed(row * static_cast<size_t>(height));
  // Copies row by row and leaves the padding out: a width of 5 with 3 components has 15 useful
  // bytes in a stride of 16 under alignment 4.
  for (int y = 0; y < height; ++y) std::copy_n(pixels + stride * y, row, packed.data() + row * y);
  return packed;
}

// The levels the desktop's GLU makes (GluMipmaps), uploaded one by one.
GLint APIENTRY Build2DMipmaps(GLenum target, GLint /*components*/, GLsizei width, GLsizei height, GLenum format,
                              GLenum type, const void* data) {
  // Arguments are checked before anything is uploaded, so an error code means the texture is
  // unchanged.
  if (width <= 0 || height <= 0 || data == nullptr) return GLU_INVALID_VALUE;
  if (type != GL_UNSIGNED_BYTE) return GLU_INVALID_ENUM;
  const int components = ComponentsOf(format);
  const std::vector<uint8_t> packed = Packed(static_cast<const uint8_t*>(data), width, height, components);
  const std::vector<TImageBuffer> levels = GluMipmaps(components, width, height, packed.data());
  const GLint alignment = S().UnpackAlignment;
  // The levels have no row padding. The alignment is set through the layer's own PixelStorei
  // because TexImage2D reads the recorded value when it converts alpha pictures; setting it only
  // below would misplace their rows.
  PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t n = 0; n < levels.size(); ++n)
    TexImage2D(target, static_cast<GLint>(n), components, levels[n].Width, levels[n].Height, 0, format, type,
               levels[n].Pixels.data());
  PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return 0;
}

// --- attribute stacks ---

constexpr GLenum kColorBufferCaps[] = {GL_BLEND, GL_ALPHA_TEST, GL_DITHER, GL_COLOR_LOGIC_OP};
constexpr GLenum kDepthCaps[] = {GL_DEPTH_TEST};
constexpr GLenum kLightingCaps[] = {GL_LIGHTING, GL_COLOR_MATERIAL, GL_LIGHT0, GL_LIGHT1, GL_LIGHT2,
                                    GL_LIGHT3,   GL_LIGHT4,         GL_LIGHT5, GL_LIGHT6, GL_LIGHT7};
constexpr GLenum kTextureCaps[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_GEN_S,
                                   GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
constexpr GLenum kScissorCaps[] = {GL_SCISSOR_TEST};
constexpr GLenum kTransformCaps[] = {GL_NORMALIZE};
constexpr GLenum kPolygonCaps[] = {GL_CULL_FACE, GL_POLYGON_OFFSET_FILL};

template <size_t N>
void RestoreCaps(const CompatState& saved, const GLenum (&caps)[N]) {
  // A capability missing from the saved map was still at its default when pushed, and IsOn returns
  // it to that.
  for (GLenum cap : caps) SetCap(cap, IsOn(saved, cap));
}

void RestoreAllCaps(const CompatState& saved) {
  // Takes the keys of both maps: one first enabled after the push is missing from the saved map
  // and must still be switched off. They are copied first because SetCap writes to the map being
  // listed. Duplicates cost nothing, since the second SetCap finds the value in place.
  std::vector<GLenum> caps;
  for (const auto& [cap, on] : saved.Enabled) caps.push_back(cap);
  for (const auto& [cap, on] : S().Enabled) caps.push_back(cap);
  for (GLenum cap : caps) SetCap(cap, IsOn(saved, cap));
}

void RestoreColorBuffer(const CompatState& saved) {
  RestoreCaps(saved, kColorBufferCaps);
  BlendFunc(saved.BlendSource, saved.BlendDestination);
  ColorMask(saved.ColorMask[0], saved.ColorMask[1], saved.ColorMask[2], saved.ColorMask[3]);
  ClearColor(saved.ClearColor[0], saved.ClearColor[1], saved.ClearColor[2], saved.ClearColor[3]);
}

void RestoreLighting(const CompatState& saved) {
  RestoreCaps(saved, kLightingCaps);
  // Written straight to the record, as the layer below is never told about colour material.
  S().ColorMaterialFace = saved.ColorMaterialFace;
  S().ColorMaterialMode = saved.ColorMaterialMode;
  if (S().TwoSide != saved.TwoSide) LightModelf(GL_LIGHT_MODEL_TWO_SIDE, saved.TwoSide);
  // Ambient and diffuse are the only material colours recorded, so they are the only ones sent
  // again.
  SetMaterial(GL_FRONT_AND_BACK, GL_AMBIENT, saved.MaterialAmbient.data());
  SetMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE, saved.MaterialDiffuse.data());
}

void RestoreTexture(const CompatState& saved) {
  RestoreCaps(saved, kTextureCaps);
  S().TexGenMode = saved.TexGenMode;
  BindTexture(GL_TEXTURE_2D, saved.Texture2D);
  TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, saved.TexEnvMode);
}

// Replays the saved values through the layer's own functions, so the record and the layer below
// stay in step. Only groups named in the mask are touched; the rest keep their present values.
void RestoreGroups(GLbitfield mask, const CompatState& saved) {
  if (mask & GL_ENABLE_BIT) RestoreAllCaps(saved);
  if (mask & GL_COLOR_BUFFER_BIT) RestoreColorBuffer(saved);
  if (mask & GL_DEPTH_BUFFER_BIT) {
    RestoreCaps(saved, kDepthCaps);
    DepthFunc(saved.DepthFunc);
    DepthMask(saved.DepthMask);
  }
  if (mask & GL_CURRENT_BIT) {
    S().Current = saved.Current;
    // Goes around SetColor on purpose: with colour material on, SetColor would also overwrite the
    // material, which belongs to the lighting group.
    DOWN(glColor4f)(saved.Current[0], saved.Current[1], saved.Current[2], saved.Current[3]);
  }
  if (mask & GL_LIGHTING_BIT) RestoreLighting(saved);
  if (mask & GL_TEXTURE_BIT) RestoreTexture(saved);
  if ((mask & GL_VIEWPORT_BIT) && saved.ViewportSet)
    Viewport(saved.Viewport[0], saved.Viewport[1], saved.Viewport[2], saved.Viewport[3]);
  if (mask & GL_SCISSOR_BIT) {
    RestoreCaps(saved, kScissorCaps);
    if (saved.ScissorSet) Scissor(saved.Scissor[0], saved.Scissor[1], saved.Scissor[2], saved.Scissor[3]);
  }
  if (mask & GL_TRANSFORM_BIT) {
    RestoreCaps(saved, kTransformCaps);
    // Only the mode returns here. The matrices are not part of the attribute stack.
    MatrixMode(saved.MatrixMode);
  }
  if (mask & GL_POLYGON_BIT) RestoreCaps(saved, kPolygonCaps);
  if ((mask & GL_POINT_BIT) && saved.PointSize != S().PointSize) PointSize(saved.PointSize);
}

// Copies the complete state whatever the mask says. Calls with different masks may nest, as each
// entry keeps its own.
void APIENTRY PushAttrib(GLbitfield mask) { L().AttribStack.emplace_back(mask, S()); }

void APIENTRY PopAttrib() {
  // A pop without a matching push does nothing.
  if (L().AttribStack.empty()) return;
  // Takes a copy, not a reference, because the entry is removed before its values are used.
  const auto [mask, saved] = L().AttribStack.back();
  L().AttribStack.pop_back();
  RestoreGroups(mask, saved);
}

void RestoreArray(GLenum array, const ClientArray& saved) {
  ClientArray& now = *ArrayOf(array);
  // Sends the pointer again only if something differs. The now reference shows the live record,
  // which the pointer functions update without changing its Enabled flag, so the test below still
  // compares the right values.
  if (saved.Pointer != now.Pointer || saved.Size != now.Size || saved.Stride != now.Stride ||
      saved.Type != now.Type) {
    switch (array) {
      case GL_VERTEX_ARRAY: VertexPointer(saved.Size, saved.Type, saved.Stride, saved.Pointer); break;
      case GL_NORMAL_ARRAY: NormalPointer(saved.Type, saved.Stride, saved.Pointer); break;
      case GL_TEXTURE_COORD_ARRAY: TexCoordPointer(saved.Size, saved.Type, saved.Stride, saved.Pointer); break;
      default: ColorPointer(saved.Size, saved.Type, saved.Stride, saved.Pointer); break;
    }
  }
  if (saved.Enabled != now.Enabled) {
    if (saved.Enabled)
      EnableClientState(array);
    else
      DisableClientState(array);
  }
}

// A stack of its own, as in OpenGL: client and server pushes may be popped in either order.
void APIENTRY PushClientAttrib(GLbitfield mask) { L().ClientStack.emplace_back(mask, S()); }

void APIENTRY PopClientAttrib() {
  if (L().ClientStack.empty()) return;
  const auto [mask, saved] = L().ClientStack.back();
  L().ClientStack.pop_back();
  // The unpack alignment is the only pixel-store value recorded, hence the only one restored.
  if (mask & GL_CLIENT_PIXEL_STORE_BIT) PixelStorei(GL_UNPACK_ALIGNMENT, saved.UnpackAlignment);
  if (mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
    RestoreArray(GL_VERTEX_ARRAY, saved.Vertex);
    RestoreArray(GL_NORMAL_ARRAY, saved.Normal);
    RestoreArray(GL_TEXTURE_COORD_ARRAY, saved.TexCoord);
    RestoreArray(GL_COLOR_ARRAY, saved.ColorArray);
  }
}

// Puts `ours` in place of an entry the layer below has; `always` also where it has none.
template <typename Pointer>
void Over(Pointer& entry, Pointer ours, bool always = false) {
  // Leaving a missing entry null lets callers still see by a null test that the function is not
  // offered.
  if (entry != nullptr || always) entry = ours;
}

}  // namespace

void SphereMapCoords(const float eyePosition[3], const float eyeNormal[3], float* s, float* t) {
  float u[3] = {eyePosition[0], eyePosition[1], eyePosition[2]};
  // The view direction runs from the eye at the origin to the vertex. A zero length is left as it
  // is, which avoids a division by zero; the normal is treated the same way.
  const float ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (ul > 0.0f)
    for (float& c : u) c /= ul;
  float n[3] = {eyeNormal[0], eyeNormal[1], eyeNormal[2]};
  const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (nl > 0.0f)
    for (float& c : n) c /= nl;
  const float dot = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
  // Reflects the view direction about the normal. Straight ahead, u is (0, 0, -1) and n is (0, 0,
  // 1): dot is -1, r is (0, 0, 1), m is 4, and the result is the middle of the map, (0.5, 0.5).
  const float r[3] = {u[0] - 2.0f * n[0] * dot, u[1] - 2.0f * n[1] * dot, u[2] - 2.0f * n[2] * dot};
  float m = 2.0f * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0f) * (r[2] + 1.0f));
  // Happens when r is (0, 0, -1), where r[0] and r[1] are 0 too, so the result is again (0.5,
  // 0.5).
  if (m == 0.0f) m = 1.0f;
  *s = r[0] / m + 0.5f;
  *t = r[1] / m + 0.5f;
}

void InstallGLCompat(TGLTable& table) {
  Layer& layer = L();
  // Must be copied before the first replacement, so that Lower holds the emulation's functions.
  // For the same reason the table must not already carry the layer: Enable would then find itself
  // below and call itself without end.
  layer.Lower = table;
  layer.Table = &table;
  // Recording starts from OpenGL's initial values, so the context should still be in that state
  // when the layer goes in.
  layer.State = CompatState{};
  layer.AttribStack.clear();
  layer.ClientStack.clear();
  layer.Installed = true;
  Over(table.glEnable, &Enable);
  Over(table.glDisable, &Disable);
  // Installed even where the layer below has none, since the record alone can answer.
  Over(table.glIsEnabled, &IsEnabled, true);
  Over(table.glBlendFunc, &BlendFunc);
  Over(table.glDepthFunc, &DepthFunc);
  Over(table.glDepthMask, &DepthMask);
  Over(table.glColorMask, &ColorMask);
  Over(table.glClearColor, &ClearColor);
  Over(table.glViewport, &Viewport);
  Over(table.glScissor, &Scissor);
  Over(table.glMatrixMode, &MatrixMode);
  Over(table.glBindTexture, &BindTexture);
  Over(table.glTexEnvi, &TexEnvi);
  Over(table.glPointSize, &PointSize, true);
  Over(table.glLightModelf, &LightModelf);
  Over(table.glMaterialfv, &Materialfv);
  Over(table.glColorMaterial, &ColorMaterial, true);
  // All four forms are sent down as glColor4f, so they are offered together or not at all.
  if (table.glColor4f != nullptr) {
    table.glColor3f = &Color3f;
    table.glColor3fv = &Color3fv;
    table.glColor4f = &Color4f;
    table.glColor4fv = &Color4fv;
  }
  // The emulation's own version is kept where it has one; the substitute needs glNormal3f to call.
  if (table.glNormal3fv == nullptr && table.glNormal3f != nullptr) table.glNormal3fv = &Normal3fv;
  if (table.glVertex2d == nullptr && table.glVertex2f != nullptr) table.glVertex2d = &Vertex2d;
  Over(table.glGetIntegerv, &GetIntegerv);
  Over(table.glTexGeni, &TexGeni, true);
  Over(table.glTexGenfv, &TexGenfv, true);
  Over(table.glEnableClientState, &EnableClientState);
  Over(table.glDisableClientState, &DisableClientState);
  Over(table.glVertexPointer, &VertexPointer);
  Over(table.glNormalPointer, &NormalPointer);
  Over(table.glTexCoordPointer, &TexCoordPointer);
  Over(table.glColorPointer, &ColorPointer);
  Over(table.glPixelStorei, &PixelStorei);
  Over(table.glDrawElements, &DrawElements);
  Over(table.glBegin, &Begin);
  Over(table.glEnd, &End);
  Over(table.glDrawArrays, &DrawArrays);
  Over(table.glTexImage2D, &TexImage2D);
  Over(table.glTexParameteri, &TexParameteri);
  // The mipmap builder uploads through TexImage2D, so it is offered only where an upload exists.
  if (table.glTexImage2D != nullptr) table.gluBuild2DMipmaps = &Build2DMipmaps;
  // The stacks work on the record alone, so they need no counterpart below.
  table.glPushAttrib = &PushAttrib;
  table.glPopAttrib = &PopAttrib;
  table.glPushClientAttrib = &PushClientAttrib;
  table.glPopClientAttrib = &PopClientAttrib;
}

void UninstallGLCompat(TGLTable& table) {
  if (!L().Installed) return;
  // Puts the complete earlier table back, which also drops entries changed since the installation.
  // It has to come before the reset, which empties Lower.
  table = L().Lower;
  L() = Layer{};
}

bool GLCompatInstalled() { return L().Installed; }

}  // namespace moxa::gr
