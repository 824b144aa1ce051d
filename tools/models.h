#pragma once
// The demo's three models, built in code. Every face is wound counter-clockwise
// as seen from outside, so back-face culling shows the outside.
#include "tools/ase_writer.h"

namespace moxa::tools {

// Object "torus" of "torusknot.ase": a (2, 3) torus knot tube centred on the
// origin, kKnotDiameter units across in x and y, with smooth vertex normals
// and (u along the tube, v around it) texture coordinates. No vertex lies
// near the origin: the chrome effect takes each vertex's direction from it.
// The chrome part draws it at depth 500 under a 40 degree view, where the
// screen is 364 units high: 130 units fill about a third of it.
constexpr float kKnotDiameter = 130.0f;
constexpr int kKnotSegments = 192;  // along the knot
constexpr int kKnotSides = 14;      // around the tube
AseObject MakeTorusKnot();

// Object "Frobb" of "Creds.ase": the word MOXA in extruded block letters,
// kLogoWidth units wide, reading left to right along +x with +y up, centred on
// the origin, front faces towards +z; flat normals and planar texture
// coordinates.
constexpr float kLogoWidth = 60.0f;
constexpr float kLogoDepth = 4.0f;
AseObject MakeLogo();

// Object "Cylinder01" of "cylinder.ase": a capped cylinder standing on its
// pivot (local z from 0 to kCylinderHeight), the pivot away from the world
// origin as a modelling program would leave it.
constexpr float kCylinderRadius = 10.0f;
constexpr float kCylinderHeight = 40.0f;
constexpr int kCylinderSides = 24;
constexpr Vec3 kCylinderPivot{25.0f, -10.0f, 0.0f};
AseObject MakeCylinder();

}  // namespace moxa::tools
