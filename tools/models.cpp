#include "tools/models.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace moxa::tools {

namespace {

constexpr float kPi = 3.14159265f;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(const Vec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3 Plus(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Unit(const Vec3& a) {
  const float length = std::sqrt(Dot(a, a));
  return length > 0.0f ? Scale(a, 1.0f / length) : Vec3{};
}

// Adds face (a, b, c) with the given corner normals, turned if needed so that
// it is counter-clockwise seen from the side its normals point to. With
// `texture` the texture face uses the same numbers as the vertex face.
void AddFace(AseMesh& mesh, int a, int b, int c, const std::array<Vec3, 3>& normals,
             bool texture, std::array<int, 3> tface = {-1, -1, -1}) {
  Vec3 n = FaceNormal(mesh.vertices[a], mesh.vertices[b], mesh.vertices[c]);
  std::array<Vec3, 3> corners = normals;
  if (Dot(n, Plus(Plus(normals[0], normals[1]), normals[2])) < 0.0f) {
    std::swap(b, c);
    std::swap(corners[1], corners[2]);
    std::swap(tface[1], tface[2]);
    n = Scale(n, -1.0f);
  }
  AseFace face;
  face.a = a;
  face.b = b;
  face.c = c;
  mesh.faces.push_back(face);
  mesh.face_normals.push_back(n);
  mesh.corner_normals.push_back(corners);
  if (texture) mesh.texture_faces.push_back(tface[0] < 0 ? std::array<int, 3>{a, b, c} : tface);
}

// ---- torus knot ----

constexpr int kKnotP = 2;
constexpr int kKnotQ = 3;
constexpr float kKnotMajor = 2.0f;  // in curve units
constexpr float kKnotMinor = 1.0f;
constexpr float kKnotTube = 0.42f;

Vec3 KnotCurve(float t) {
  const float r = kKnotMajor + kKnotMinor * std::cos(kKnotQ * t);
  return {r * std::cos(kKnotP * t), r * std::sin(kKnotP * t), kKnotMinor * std::sin(kKnotQ * t)};
}

// Frenet frame of the curve: the knot's curvature never vanishes, so the
// frame is defined everywhere and closes on itself after one turn.
void KnotFrame(float t, Vec3* normal, Vec3* binormal) {
  const float h = 1e-3f;
  const Vec3 before = KnotCurve(t - h);
  const Vec3 at = KnotCurve(t);
  const Vec3 after = KnotCurve(t + h);
  const Vec3 tangent = Unit(Sub(after, before));
  const Vec3 bend = Sub(Plus(after, before), Scale(at, 2.0f));
  *binormal = Unit(Cross(tangent, bend));
  *normal = Cross(*binormal, tangent);
}

}  // namespace

AseObject MakeTorusKnot() {
  AseObject object;
  object.name = "torus";
  AseMesh& mesh = object.mesh;
  const float scale = kKnotDiameter * 0.5f / (kKnotMajor + kKnotMinor + kKnotTube);
  std::vector<Vec3> outward;
  for (int i = 0; i < kKnotSegments; ++i) {
    const float t = 2.0f * kPi * i / kKnotSegments;
    Vec3 normal, binormal;
    KnotFrame(t, &normal, &binormal);
    const Vec3 centre = KnotCurve(t);
    for (int j = 0; j < kKnotSides; ++j) {
      const float a = 2.0f * kPi * j / kKnotSides;
      const Vec3 out = Plus(Scale(normal, std::cos(a)), Scale(binormal, std::sin(a)));
      mesh.vertices.push_back(Scale(Plus(centre, Scale(out, kKnotTube)), scale));
      outward.push_back(out);
    }
  }
  // Texture vertices repeat the first ring and column so the seams map to u, v = 1.
  for (int i = 0; i <= kKnotSegments; ++i) {
    for (int j = 0; j <= kKnotSides; ++j) {
      mesh.texture_vertices.push_back({4.0f * i / kKnotSegments, static_cast<float>(j) / kKnotSides, 0.0f});
    }
  }
  auto vertex = [](int i, int j) { return (i % kKnotSegments) * kKnotSides + (j % kKnotSides); };
  auto tvertex = [](int i, int j) { return i * (kKnotSides + 1) + j; };
  for (int i = 0; i < kKnotSegments; ++i) {
    for (int j = 0; j < kKnotSides; ++j) {
      const int v00 = vertex(i, j), v10 = vertex(i + 1, j), v11 = vertex(i + 1, j + 1), v01 = vertex(i, j + 1);
      AddFace(mesh, v00, v10, v11, {outward[v00], outward[v10], outward[v11]}, true,
              {tvertex(i, j), tvertex(i + 1, j), tvertex(i + 1, j + 1)});
      AddFace(mesh, v00, v11, v01, {outward[v00], outward[v11], outward[v01]}, true,
              {tvertex(i, j), tvertex(i + 1, j + 1), tvertex(i, j + 1)});
    }
  }
  return object;
}

// ---- logo ----

namespace {

struct P2 {
  float x, y;
};
using Polygon = std::vector<P2>;

float SignedArea(const Polygon& polygon) {
  float sum = 0.0f;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const P2& a = polygon[i];
    const P2& b = polygon[(i + 1) % polygon.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum * 0.5f;
}

// Where the line through a and b meets the line through c and d.
P2 Meet(P2 a, P2 b, P2 c, P2 d) {
  const float r = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
  const float t = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / r;
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

Polygon Shift(Polygon polygon, float dx) {
  for (P2& p : polygon) p.x += dx;
  return polygon;
}

Polygon Box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Letters on a grid 7 units high; each returns convex pieces and its width.
constexpr float kStroke = 1.4f;
constexpr float kCap = 7.0f;

std::vector<Polygon> LetterM(float* width) {
  const float w = 6.0f;
  const float mid = w * 0.5f;
  *width = w;
  return {Box(0, 0, kStroke, kCap), Box(w - kStroke, 0, w, kCap),
          {{kStroke, 4.6f}, {mid, 2.2f}, {mid, 4.6f}, {kStroke, kCap}},
          {{w - kStroke, 4.6f}, {w - kStroke, kCap}, {mid, 4.6f}, {mid, 2.2f}}};
}

std::vector<Polygon> LetterO(float* width) {
  const float w = 5.2f;
  const float c = 1.5f;  // chamfer of the outer corners
  const float ci = 0.7f;  // chamfer of the inner corners
  *width = w;
  const Polygon outer = {{c, 0}, {w - c, 0}, {w, c}, {w, kCap - c}, {w - c, kCap}, {c, kCap}, {0, kCap - c}, {0, c}};
  const float s = kStroke;
  const Polygon inner = {{s + ci, s}, {w - s - ci, s}, {w - s, s + ci}, {w - s, kCap - s - ci},
                         {w - s - ci, kCap - s}, {s + ci, kCap - s}, {s, kCap - s - ci}, {s, s + ci}};
  std::vector<Polygon> pieces;
  for (size_t i = 0; i < outer.size(); ++i) {
    const size_t j = (i + 1) % outer.size();
    pieces.push_back({outer[i], outer[j], inner[j], inner[i]});
  }
  return pieces;
}

std::vector<Polygon> LetterX(float* width) {
  const float w = 5.4f;
  const float s = 1.8f;  // horizontal width of a stroke
  *width = w;
  // Stroke one falls from the upper left, stroke two from the upper right;
  // they share a diamond in the middle.
  const P2 a0{0, kCap}, a1{s, kCap}, a2{w, 0}, a3{w - s, 0};
  const P2 b0{w - s, kCap}, b1{w, kCap}, b2{s, 0}, b3{0, 0};
  const P2 top = Meet(a1, a2, b0, b3);
  const P2 bottom = Meet(a0, a3, b1, b2);
  const P2 left = Meet(a0, a3, b0, b3);
  const P2 right = Meet(a1, a2, b1, b2);
  return {{left, bottom, right, top}, {a0, left, top, a1}, {b0, top, right, b1},
          {b3, b2, bottom, left}, {bottom, a3, a2, right}};
}

std::vector<Polygon> LetterA(float* width) {
  const float w = 5.6f;
  const float s = 1.6f;     // horizontal width of a leg
  const float top = 3.0f;   // width of the flat top
  const float mid = w * 0.5f;
  *width = w;
  // The legs lean in to a flat top; their inner edges meet at `apex`, under
  // which the counter stays open above the bar.
  const P2 l0{0, 0}, l1{s, 0}, l2{mid - top * 0.5f + s, kCap}, l3{mid - top * 0.5f, kCap};
  const P2 r0{w - s, 0}, r1{w, 0}, r2{mid + top * 0.5f, kCap}, r3{mid + top * 0.5f - s, kCap};
  const P2 apex = Meet(l1, l2, r0, r3);
  auto inner_left = [&](float y) { return l1.x + (l2.x - l1.x) * y / kCap; };
  const float y0 = 2.0f, y1 = y0 + 1.3f;
  return {{l0, l1, apex, l3}, {r0, r1, r2, apex}, {apex, r2, l3},
          {{inner_left(y0), y0}, {w - inner_left(y0), y0}, {w - inner_left(y1), y1}, {inner_left(y1), y1}}};
}

void AddPrism(AseMesh& mesh, Polygon polygon, float depth) {
  if (SignedArea(polygon) < 0.0f) std::reverse(polygon.begin(), polygon.end());
  const int n = static_cast<int>(polygon.size());
  const int base = static_cast<int>(mesh.vertices.size());
  for (const P2& p : polygon) mesh.vertices.push_back({p.x, p.y, depth * 0.5f});
  for (const P2& p : polygon) mesh.vertices.push_back({p.x, p.y, -depth * 0.5f});
  const Vec3 front{0, 0, 1}, back{0, 0, -1};
  for (int i = 1; i + 1 < n; ++i) {
    AddFace(mesh, base, base + i, base + i + 1, {front, front, front}, true);
    AddFace(mesh, base + n, base + n + i + 1, base + n + i, {back, back, back}, true);
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const Vec3 out = Unit({polygon[j].y - polygon[i].y, polygon[i].x - polygon[j].x, 0.0f});
    AddFace(mesh, base + i, base + n + i, base + n + j, {out, out, out}, true);
    AddFace(mesh, base + i, base + n + j, base + j, {out, out, out}, true);
  }
}

}  // namespace

AseObject MakeLogo() {
  using Letter = std::vector<Polygon> (*)(float*);
  const Letter letters[] = {LetterM, LetterO, LetterX, LetterA};
  constexpr float kGap = 1.0f;
  std::vector<Polygon> pieces;
  float x = 0.0f;
  for (Letter letter : letters) {
    float width = 0.0f;
    for (const Polygon& piece : letter(&width)) pieces.push_back(Shift(piece, x));
    x += width + kGap;
  }
  const float grid_width = x - kGap;
  const float scale = kLogoWidth / grid_width;
  AseObject object;
  object.name = "Frobb";
  for (Polygon& piece : pieces) {
    for (P2& p : piece) p = {(p.x - grid_width * 0.5f) * scale, (p.y - kCap * 0.5f) * scale};
    AddPrism(object.mesh, piece, kLogoDepth);
  }
  const float height = kCap * scale;
  for (const Vec3& v : object.mesh.vertices) {
    object.mesh.texture_vertices.push_back({v.x / kLogoWidth + 0.5f, v.y / height + 0.5f, 0.0f});
  }
  return object;
}

// ---- cylinder ----

AseObject MakeCylinder() {
  AseObject object;
  object.name = "Cylinder01";
  object.pivot = kCylinderPivot;
  AseMesh& mesh = object.mesh;
  // Side vertices (bottom ring, top ring) carry radial normals; each cap has
  // its own ring and centre so its normals stay flat.
  const int n = kCylinderSides;
  auto ring = [&](float z) {
    for (int i = 0; i < n; ++i) {
      const float a = 2.0f * kPi * i / n;
      mesh.vertices.push_back({kCylinderRadius * std::cos(a), kCylinderRadius * std::sin(a), z});
    }
  };
  ring(0.0f);
  ring(kCylinderHeight);
  ring(0.0f);
  ring(kCylinderHeight);
  const int bottom_centre = static_cast<int>(mesh.vertices.size());
  mesh.vertices.push_back({0, 0, 0});
  mesh.vertices.push_back({0, 0, kCylinderHeight});
  const int top_centre = bottom_centre + 1;
  for (const Vec3& v : mesh.vertices) {
    mesh.texture_vertices.push_back({std::atan2(v.y, v.x) / (2.0f * kPi) + 0.5f, v.z / kCylinderHeight, 0.0f});
  }
  const Vec3 down{0, 0, -1}, up{0, 0, 1};
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const Vec3 ni = Unit({mesh.vertices[i].x, mesh.vertices[i].y, 0});
    const Vec3 nj = Unit({mesh.vertices[j].x, mesh.vertices[j].y, 0});
    AddFace(mesh, i, j, n + j, {ni, nj, nj}, true);
    AddFace(mesh, i, n + j, n + i, {ni, nj, ni}, true);
    AddFace(mesh, bottom_centre, 2 * n + j, 2 * n + i, {down, down, down}, true);
    AddFace(mesh, top_centre, 3 * n + i, 3 * n + j, {up, up, up}, true);
  }
  return object;
}

}  // namespace moxa::tools
