#pragma once
// The OpenGL 1.1 behaviour that a fixed-function emulation lacks, supplied
// under the binding so that no caller needs a second code path. The browser
// build's OpenGL is such an emulation (WebGL under Emscripten's legacy GL
// emulation); the binding installs this layer over it when the platform says
// so (platform/gl_library.h), right after loading the entry points.
//
// InstallGLCompat(table) keeps the table's current entries as the layer below
// and puts the layer's functions in their place:
// - Enable state: glEnable/glDisable pass every capability down and keep its
//   state; glIsEnabled answers from that state (the emulation answers 0 for
//   GL_TEXTURE_2D, colour material and texture generation).
// - Attribute stacks: glPushAttrib/glPopAttrib save and restore, per group of
//   the mask, the state set through the table: enables, blend function,
//   colour and depth masks, depth function, clear colour, current colour,
//   viewport, scissor box, matrix mode, texture binding, texture environment,
//   texture generation modes, colour material, two-sided lighting, material
//   ambient and diffuse, point size. Light parameters are not restored (the
//   emulation keeps light positions in eye space only). glPushClientAttrib/
//   glPopClientAttrib do the unpack alignment and the vertex arrays.
// - Colour material: while GL_COLOR_MATERIAL is enabled, glColor* also sets
//   the material colour glColorMaterial names (ambient and diffuse by
//   default; the emulation takes those two only one at a time).
// - Sphere-map texture coordinates: while GL_TEXTURE_GEN_S and _T are enabled
//   in GL_SPHERE_MAP mode, glDrawElements and glDrawArrays compute each
//   vertex's coordinates on the CPU from the vertex and normal arrays and the
//   modelview matrix (the OpenGL formula) and hand them down as a coordinate
//   array of the texture unit active at the draw. The emulation takes client
//   arrays only interleaved with one stride, so the vertices are copied with
//   their coordinates into one array for the draw; the caller's arrays are
//   put back after it. (The generation state is kept once, for whichever
//   unit is active when it is used.)
// - Indices: the emulation reads client-side indices as 16-bit ones, so
//   glDrawElements hands 32-bit indices down converted (when every index
//   is below 65536).
// - Immediate mode: the client arrays are switched off below between
//   glBegin and glEnd (OpenGL ignores them there; the emulation draws with them).
// - Textures: GL_ALPHA pictures are uploaded as luminance-alpha with full
//   luminance (under GL_MODULATE an alpha texture then tints nothing, as in
//   OpenGL); internal formats given as component counts become the picture's
//   format (WebGL wants the two to agree); GL_CLAMP wrapping becomes
//   GL_CLAMP_TO_EDGE. gluBuild2DMipmaps uploads the levels the desktop's GLU
//   makes (GluMipmaps, gr/texmap.h): the same sides and the same averages.
// - Missing forms: glNormal3fv and glVertex2d where the emulation has only
//   glNormal3f and glVertex2f; glGetIntegerv(GL_DOUBLEBUFFER) answers 1 (the
//   browser always draws into a back buffer; WebGL refuses the question).
//
// Installing again (after the table was loaded afresh) starts from the
// table as it is then. UninstallGLCompat puts the layer below back and
// forgets the state.
#include "gr/opengl.h"

namespace moxa::gr {

void InstallGLCompat(TGLTable& table);
void UninstallGLCompat(TGLTable& table);
bool GLCompatInstalled();

// Sphere-map texture coordinates (s, t) for a vertex at `eyePosition` with
// the normal `eyeNormal`, both in eye space; the normal need not be unit length.
void SphereMapCoords(const float eyePosition[3], const float eyeNormal[3], float* s, float* t);

}  // namespace moxa::gr
