#pragma once
// The Windows build's <GL/glu.h>: mingw-w64's, which declares GLU 1.2 as
// glu32.dll offers it, and the GLU 1.3 entry points it lacks, so the binding
// can name every entry point. glu32.dll has none of these: their pointers stay
// null, as for any entry point a library does not offer.
#include <GL/gl.h>
#include_next <GL/glu.h>

#ifdef __cplusplus
extern "C" {
#endif

GLint APIENTRY gluBuild1DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLenum format, GLenum type,
                                      GLint level, GLint base, GLint max, const void* data);
GLint APIENTRY gluBuild2DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                      GLenum format, GLenum type, GLint level, GLint base, GLint max,
                                      const void* data);
GLint APIENTRY gluBuild3DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                      GLsizei depth, GLenum format, GLenum type, GLint level, GLint base, GLint max,
                                      const void* data);
GLint APIENTRY gluBuild3DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,
                                 GLenum format, GLenum type, const void* data);
GLboolean APIENTRY gluCheckExtension(const GLubyte* extName, const GLubyte* extString);
void APIENTRY gluNurbsCallbackData(GLUnurbs* nurb, GLvoid* userData);
void APIENTRY gluNurbsCallbackDataEXT(GLUnurbs* nurb, GLvoid* userData);
GLint APIENTRY gluUnProject4(GLdouble winX, GLdouble winY, GLdouble winZ, GLdouble clipW, const GLdouble* model,
                             const GLdouble* proj, const GLint* view, GLdouble nearVal, GLdouble farVal,
                             GLdouble* objX, GLdouble* objY, GLdouble* objZ, GLdouble* objW);

#ifdef __cplusplus
}
#endif
