#pragma once
// The Windows build's <GL/gl.h>: mingw-w64's, which declares OpenGL 1.1
// only, with the extension types and constants of <GL/glext.h> that the
// binding names (Mesa's <GL/gl.h> includes it itself).
#include_next <GL/gl.h>
#include <GL/glext.h>
