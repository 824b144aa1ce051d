#pragma once
// The run-time OpenGL binding. Nothing in the program links libGL or libGLU:
// LoadGLLibraries opens "libGL.so.1" and "libGLU.so.1" with dlopen and fills
// the table `GL` with one function pointer per entry point; extension entry
// points (and the framebuffer-object ones) come through the window system's
// procedure lookup with a context current. A pointer stays null when its
// library or context does not offer the entry point, so callers can test it.
//
// Calling convention, for every file of the project:
//     #include "gr/opengl.h"
//     moxa::gr::GL.glClear(GL_COLOR_BUFFER_BIT);          // inside moxa::gr: GL.glClear(...)
//     moxa::gr::GL.gluPerspective(40.0, 4.0 / 3.0, 10.0, 10000.0);
// Types and constants (GLenum, GL_DEPTH_TEST, GLU_EXTENSIONS, ...) come from
// <GL/gl.h> and <GL/glu.h>, included here for those only. Calling a plain
// `glClear(...)` does not link: the program has no libGL to resolve it.
//
// The window-system half (pixel-format number of a window, make current,
// delete context, swap, swap interval, procedure lookup, GLX extension string)
// is the table `GLWindowSystem`, filled by default with the platform's glue
// (platform/window.h). `GLLibraries` is how the binding opens libraries.
// Tests replace members of any of the three tables with recording fakes.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"

// Every OpenGL 1.0/1.1 entry point, alphabetical, resolved from libGL by name.
#define MOXA_GL_CORE_ENTRIES(X) \
  X(glAccum) \
  X(glAlphaFunc) \
  X(glAreTexturesResident) \
  X(glArrayElement) \
  X(glBegin) \
  X(glBindTexture) \
  X(glBitmap) \
  X(glBlendFunc) \
  X(glCallList) \
  X(glCallLists) \
  X(glClear) \
  X(glClearAccum) \
  X(glClearColor) \
  X(glClearDepth) \
  X(glClearIndex) \
  X(glClearStencil) \
  X(glClipPlane) \
  X(glColor3b) \
  X(glColor3bv) \
  X(glColor3d) \
  X(glColor3dv) \
  X(glColor3f) \
  X(glColor3fv) \
  X(glColor3i) \
  X(glColor3iv) \
  X(glColor3s) \
  X(glColor3sv) \
  X(glColor3ub) \
  X(glColor3ubv) \
  X(glColor3ui) \
  X(glColor3uiv) \
  X(glColor3us) \
  X(glColor3usv) \
  X(glColor4b) \
  X(glColor4bv) \
  X(glColor4d) \
  X(glColor4dv) \
  X(glColor4f) \
  X(glColor4fv) \
  X(glColor4i) \
  X(glColor4iv) \
  X(glColor4s) \
  X(glColor4sv) \
  X(glColor4ub) \
  X(glColor4ubv) \
  X(glColor4ui) \
  X(glColor4uiv) \
  X(glColor4us) \
  X(glColor4usv) \
  X(glColorMask) \
  X(glColorMaterial) \
  X(glColorPointer) \
  X(glCopyPixels) \
  X(glCopyTexImage1D) \
  X(glCopyTexImage2D) \
  X(glCopyTexSubImage1D) \
  X(glCopyTexSubImage2D) \
  X(glCullFace) \
  X(glDeleteLists) \
  X(glDeleteTextures) \
  X(glDepthFunc) \
  X(glDepthMask) \
  X(glDepthRange) \
  X(glDisable) \
  X(glDisableClientState) \
  X(glDrawArrays) \
  X(glDrawBuffer) \
  X(glDrawElements) \
  X(glDrawPixels) \
  X(glEdgeFlag) \
  X(glEdgeFlagPointer) \
  X(glEdgeFlagv) \
  X(glEnable) \
  X(glEnableClientState) \
  X(glEnd) \
  X(glEndList) \
  X(glEvalCoord1d) \
  X(glEvalCoord1dv) \
  X(glEvalCoord1f) \
  X(glEvalCoord1fv) \
  X(glEvalCoord2d) \
  X(glEvalCoord2dv) \
  X(glEvalCoord2f) \
  X(glEvalCoord2fv) \
  X(glEvalMesh1) \
  X(glEvalMesh2) \
  X(glEvalPoint1) \
  X(glEvalPoint2) \
  X(glFeedbackBuffer) \
  X(glFinish) \
  X(glFlush) \
  X(glFogf) \
  X(glFogfv) \
  X(glFogi) \
  X(glFogiv) \
  X(glFrontFace) \
  X(glFrustum) \
  X(glGenLists) \
  X(glGenTextures) \
  X(glGetBooleanv) \
  X(glGetClipPlane) \
  X(glGetDoublev) \
  X(glGetError) \
  X(glGetFloatv) \
  X(glGetIntegerv) \
  X(glGetLightfv) \
  X(glGetLightiv) \
  X(glGetMapdv) \
  X(glGetMapfv) \
  X(glGetMapiv) \
  X(glGetMaterialfv) \
  X(glGetMaterialiv) \
  X(glGetPixelMapfv) \
  X(glGetPixelMapuiv) \
  X(glGetPixelMapusv) \
  X(glGetPointerv) \
  X(glGetPolygonStipple) \
  X(glGetString) \
  X(glGetTexEnvfv) \
  X(glGetTexEnviv) \
  X(glGetTexGendv) \
  X(glGetTexGenfv) \
  X(glGetTexGeniv) \
  X(glGetTexImage) \
  X(glGetTexLevelParameterfv) \
  X(glGetTexLevelParameteriv) \
  X(glGetTexParameterfv) \
  X(glGetTexParameteriv) \
  X(glHint) \
  X(glIndexMask) \
  X(glIndexPointer) \
  X(glIndexd) \
  X(glIndexdv) \
  X(glIndexf) \
  X(glIndexfv) \
  X(glIndexi) \
  X(glIndexiv) \
  X(glIndexs) \
  X(glIndexsv) \
  X(glIndexub) \
  X(glIndexubv) \
  X(glInitNames) \
  X(glInterleavedArrays) \
  X(glIsEnabled) \
  X(glIsList) \
  X(glIsTexture) \
  X(glLightModelf) \
  X(glLightModelfv) \
  X(glLightModeli) \
  X(glLightModeliv) \
  X(glLightf) \
  X(glLightfv) \
  X(glLighti) \
  X(glLightiv) \
  X(glLineStipple) \
  X(glLineWidth) \
  X(glListBase) \
  X(glLoadIdentity) \
  X(glLoadMatrixd) \
  X(glLoadMatrixf) \
  X(glLoadName) \
  X(glLogicOp) \
  X(glMap1d) \
  X(glMap1f) \
  X(glMap2d) \
  X(glMap2f) \
  X(glMapGrid1d) \
  X(glMapGrid1f) \
  X(glMapGrid2d) \
  X(glMapGrid2f) \
  X(glMaterialf) \
  X(glMaterialfv) \
  X(glMateriali) \
  X(glMaterialiv) \
  X(glMatrixMode) \
  X(glMultMatrixd) \
  X(glMultMatrixf) \
  X(glNewList) \
  X(glNormal3b) \
  X(glNormal3bv) \
  X(glNormal3d) \
  X(glNormal3dv) \
  X(glNormal3f) \
  X(glNormal3fv) \
  X(glNormal3i) \
  X(glNormal3iv) \
  X(glNormal3s) \
  X(glNormal3sv) \
  X(glNormalPointer) \
  X(glOrtho) \
  X(glPassThrough) \
  X(glPixelMapfv) \
  X(glPixelMapuiv) \
  X(glPixelMapusv) \
  X(glPixelStoref) \
  X(glPixelStorei) \
  X(glPixelTransferf) \
  X(glPixelTransferi) \
  X(glPixelZoom) \
  X(glPointSize) \
  X(glPolygonMode) \
  X(glPolygonOffset) \
  X(glPolygonStipple) \
  X(glPopAttrib) \
  X(glPopClientAttrib) \
  X(glPopMatrix) \
  X(glPopName) \
  X(glPrioritizeTextures) \
  X(glPushAttrib) \
  X(glPushClientAttrib) \
  X(glPushMatrix) \
  X(glPushName) \
  X(glRasterPos2d) \
  X(glRasterPos2dv) \
  X(glRasterPos2f) \
  X(glRasterPos2fv) \
  X(glRasterPos2i) \
  X(glRasterPos2iv) \
  X(glRasterPos2s) \
  X(glRasterPos2sv) \
  X(glRasterPos3d) \
  X(glRasterPos3dv) \
  X(glRasterPos3f) \
  X(glRasterPos3fv) \
  X(glRasterPos3i) \
  X(glRasterPos3iv) \
  X(glRasterPos3s) \
  X(glRasterPos3sv) \
  X(glRasterPos4d) \
  X(glRasterPos4dv) \
  X(glRasterPos4f) \
  X(glRasterPos4fv) \
  X(glRasterPos4i) \
  X(glRasterPos4iv) \
  X(glRasterPos4s) \
  X(glRasterPos4sv) \
  X(glReadBuffer) \
  X(glReadPixels) \
  X(glRectd) \
  X(glRectdv) \
  X(glRectf) \
  X(glRectfv) \
  X(glRecti) \
  X(glRectiv) \
  X(glRects) \
  X(glRectsv) \
  X(glRenderMode) \
  X(glRotated) \
  X(glRotatef) \
  X(glScaled) \
  X(glScalef) \
  X(glScissor) \
  X(glSelectBuffer) \
  X(glShadeModel) \
  X(glStencilFunc) \
  X(glStencilMask) \
  X(glStencilOp) \
  X(glTexCoord1d) \
  X(glTexCoord1dv) \
  X(glTexCoord1f) \
  X(glTexCoord1fv) \
  X(glTexCoord1i) \
  X(glTexCoord1iv) \
  X(glTexCoord1s) \
  X(glTexCoord1sv) \
  X(glTexCoord2d) \
  X(glTexCoord2dv) \
  X(glTexCoord2f) \
  X(glTexCoord2fv) \
  X(glTexCoord2i) \
  X(glTexCoord2iv) \
  X(glTexCoord2s) \
  X(glTexCoord2sv) \
  X(glTexCoord3d) \
  X(glTexCoord3dv) \
  X(glTexCoord3f) \
  X(glTexCoord3fv) \
  X(glTexCoord3i) \
  X(glTexCoord3iv) \
  X(glTexCoord3s) \
  X(glTexCoord3sv) \
  X(glTexCoord4d) \
  X(glTexCoord4dv) \
  X(glTexCoord4f) \
  X(glTexCoord4fv) \
  X(glTexCoord4i) \
  X(glTexCoord4iv) \
  X(glTexCoord4s) \
  X(glTexCoord4sv) \
  X(glTexCoordPointer) \
  X(glTexEnvf) \
  X(glTexEnvfv) \
  X(glTexEnvi) \
  X(glTexEnviv) \
  X(glTexGend) \
  X(glTexGendv) \
  X(glTexGenf) \
  X(glTexGenfv) \
  X(glTexGeni) \
  X(glTexGeniv) \
  X(glTexImage1D) \
  X(glTexImage2D) \
  X(glTexParameterf) \
  X(glTexParameterfv) \
  X(glTexParameteri) \
  X(glTexParameteriv) \
  X(glTexSubImage1D) \
  X(glTexSubImage2D) \
  X(glTranslated) \
  X(glTranslatef) \
  X(glVertex2d) \
  X(glVertex2dv) \
  X(glVertex2f) \
  X(glVertex2fv) \
  X(glVertex2i) \
  X(glVertex2iv) \
  X(glVertex2s) \
  X(glVertex2sv) \
  X(glVertex3d) \
  X(glVertex3dv) \
  X(glVertex3f) \
  X(glVertex3fv) \
  X(glVertex3i) \
  X(glVertex3iv) \
  X(glVertex3s) \
  X(glVertex3sv) \
  X(glVertex4d) \
  X(glVertex4dv) \
  X(glVertex4f) \
  X(glVertex4fv) \
  X(glVertex4i) \
  X(glVertex4iv) \
  X(glVertex4s) \
  X(glVertex4sv) \
  X(glVertexPointer) \
  X(glViewport) \


// Every GLU entry point, resolved from libGLU by name.
#define MOXA_GLU_ENTRIES(X) \
  X(gluBeginCurve) \
  X(gluBeginPolygon) \
  X(gluBeginSurface) \
  X(gluBeginTrim) \
  X(gluBuild1DMipmapLevels) \
  X(gluBuild1DMipmaps) \
  X(gluBuild2DMipmapLevels) \
  X(gluBuild2DMipmaps) \
  X(gluBuild3DMipmapLevels) \
  X(gluBuild3DMipmaps) \
  X(gluCheckExtension) \
  X(gluCylinder) \
  X(gluDeleteNurbsRenderer) \
  X(gluDeleteQuadric) \
  X(gluDeleteTess) \
  X(gluDisk) \
  X(gluEndCurve) \
  X(gluEndPolygon) \
  X(gluEndSurface) \
  X(gluEndTrim) \
  X(gluErrorString) \
  X(gluGetNurbsProperty) \
  X(gluGetString) \
  X(gluGetTessProperty) \
  X(gluLoadSamplingMatrices) \
  X(gluLookAt) \
  X(gluNewNurbsRenderer) \
  X(gluNewQuadric) \
  X(gluNewTess) \
  X(gluNextContour) \
  X(gluNurbsCallback) \
  X(gluNurbsCallbackData) \
  X(gluNurbsCallbackDataEXT) \
  X(gluNurbsCurve) \
  X(gluNurbsProperty) \
  X(gluNurbsSurface) \
  X(gluOrtho2D) \
  X(gluPartialDisk) \
  X(gluPerspective) \
  X(gluPickMatrix) \
  X(gluProject) \
  X(gluPwlCurve) \
  X(gluQuadricCallback) \
  X(gluQuadricDrawStyle) \
  X(gluQuadricNormals) \
  X(gluQuadricOrientation) \
  X(gluQuadricTexture) \
  X(gluScaleImage) \
  X(gluSphere) \
  X(gluTessBeginContour) \
  X(gluTessBeginPolygon) \
  X(gluTessCallback) \
  X(gluTessEndContour) \
  X(gluTessEndPolygon) \
  X(gluTessNormal) \
  X(gluTessProperty) \
  X(gluTessVertex) \
  X(gluUnProject) \
  X(gluUnProject4) \


// Extension entry points with their pointer types, the extension that offers
// each and the OpenGL version (major * 10 + minor, 0: none) from which it is
// core. Resolved through the window system's procedure lookup while a context
// is current, and only when the context offers them.
#define MOXA_GL_EXTENSION_ENTRIES(X)                                                                \
  X(glActiveTextureARB, PFNGLACTIVETEXTUREARBPROC, "GL_ARB_multitexture", 0)                        \
  X(glClientActiveTextureARB, PFNGLCLIENTACTIVETEXTUREARBPROC, "GL_ARB_multitexture", 0)            \
  X(glMultiTexCoord2fARB, PFNGLMULTITEXCOORD2FARBPROC, "GL_ARB_multitexture", 0)                    \
  X(glMultiTexCoord2fvARB, PFNGLMULTITEXCOORD2FVARBPROC, "GL_ARB_multitexture", 0)                  \
  X(glLockArraysEXT, PFNGLLOCKARRAYSEXTPROC, "GL_EXT_compiled_vertex_array", 0)                     \
  X(glUnlockArraysEXT, PFNGLUNLOCKARRAYSEXTPROC, "GL_EXT_compiled_vertex_array", 0)                 \
  X(glPointParameterfEXT, PFNGLPOINTPARAMETERFEXTPROC, "GL_EXT_point_parameters", 0)                \
  X(glPointParameterfvEXT, PFNGLPOINTPARAMETERFVEXTPROC, "GL_EXT_point_parameters", 0)              \
  X(glBlendEquationEXT, PFNGLBLENDEQUATIONEXTPROC, "GL_EXT_blend_minmax", 0)                        \
  X(glBlendColorEXT, PFNGLBLENDCOLOREXTPROC, "GL_EXT_blend_color", 0)                               \
  X(glPolygonOffsetEXT, PFNGLPOLYGONOFFSETEXTPROC, "GL_EXT_polygon_offset", 0)                      \
  X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, "GL_ARB_framebuffer_object", 30)                   \
  X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, "GL_ARB_framebuffer_object", 30)                   \
  X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, "GL_ARB_framebuffer_object", 30)   \
  X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, "GL_ARB_framebuffer_object", 30)         \
  X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, "GL_ARB_framebuffer_object", 30)                 \
  X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, "GL_ARB_framebuffer_object", 30)                 \
  X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC, "GL_ARB_framebuffer_object", 30)           \
  X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, "GL_ARB_framebuffer_object", 30) \
  X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC, "GL_ARB_framebuffer_object", 30)     \
  X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, "GL_ARB_framebuffer_object", 30)             \
  X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, "GL_ARB_framebuffer_object", 30)           \
  X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, "GL_ARB_framebuffer_object", 30)

// The extension flags, tested in this order, each true when its name occurs
// anywhere in the extension string (a substring test: "GL_EXT_texture" is
// also true when only "GL_EXT_texture3D" is listed). "WGL_EXT_swap_control"
// is answered from the window system's extension string instead (any of
// GLX_EXT_swap_control, GLX_MESA_swap_control, GLX_SGI_swap_control, and
// WGL_EXT_swap_control on Windows).
#define MOXA_GL_EXTENSION_FLAGS(X)                                               \
  X("GL_EXT_cull_vertex") X("GL_EXT_texture_env_add") X("GL_ARB_multitexture")   \
  X("GL_EXT_abgr") X("GL_EXT_bgra") X("GL_EXT_packed_pixels")                    \
  X("GL_EXT_paletted_texture") X("GL_EXT_vertex_array")                          \
  X("GL_EXT_compiled_vertex_array") X("GL_SGI_compiled_vertex_array")            \
  X("GL_SGI_cull_vertex") X("GL_SGI_index_array_formats") X("GL_SGI_index_func") \
  X("GL_SGI_index_material") X("GL_SGI_index_texture") X("GL_WIN_swap_hint")     \
  X("GL_EXT_blend_color") X("GL_EXT_blend_logic_op") X("GL_EXT_blend_minmax")    \
  X("GL_EXT_blend_subtract") X("GL_EXT_convolution") X("GL_EXT_copy_texture")    \
  X("GL_EXT_histogram") X("GL_EXT_polygon_offset") X("GL_EXT_subtexture")        \
  X("GL_EXT_texture") X("GL_EXT_texture_object") X("GL_EXT_texture3D")           \
  X("GL_EXT_cmyka") X("GL_EXT_rescale_normal") X("GL_SGI_color_matrix")          \
  X("GL_SGI_texture_color_table") X("GL_SGI_color_table")                        \
  X("GL_EXT_clip_volume_hint") X("GL_EXT_misc_attribute")                        \
  X("GL_EXT_scene_marker") X("GL_EXT_shared_texture_palette")                    \
  X("GL_EXT_point_parameters") X("WGL_EXT_swap_control") X("GL_EXT_fog_coord")   \
  X("GL_EXT_secondary_color") X("GL_EXT_separate_specular_color")                \
  X("GL_EXT_stencil_wrap") X("GL_EXT_texture_env_combine")                       \
  X("GL_EXT_light_max_exponent") X("GL_EXT_texture_cube_map")                    \
  X("GL_EXT_filter_anisotropic") X("GL_EXT_texture_lod_bias")                    \
  X("GL_EXT_vertex_weighting") X("GL_NV_blend_square") X("GL_NV_fog_distance")   \
  X("GL_NV_register_combiners") X("GL_NV_texgen_emboss")                         \
  X("GL_NV_texgen_reflection") X("GL_NV_texture_env_combine4")                   \
  X("GL_NV_vertex_array_range")

// Tested the same way in the GLU extension string.
#define MOXA_GLU_EXTENSION_FLAGS(X) \
  X("GLU_EXT_TEXTURE") X("GLU_EXT_object_space_tess") X("GLU_EXT_nurbs_tessellator")

namespace moxa::gr {

// One member per entry point, named like the entry point; null until loaded.
struct TGLTable {
#define MOXA_GL_MEMBER(name) decltype(&::name) name = nullptr;
#define MOXA_GL_EXT_MEMBER(name, type, extension, coreSince) type name = nullptr;
  MOXA_GL_CORE_ENTRIES(MOXA_GL_MEMBER)
  MOXA_GLU_ENTRIES(MOXA_GL_MEMBER)
  MOXA_GL_EXTENSION_ENTRIES(MOXA_GL_EXT_MEMBER)
#undef MOXA_GL_MEMBER
#undef MOXA_GL_EXT_MEMBER
};

extern TGLTable GL;

// The window system's GL glue as the binding sees it. The defaults call
// platform/window.h; a null window or context is allowed where noted there.
struct TGLWindowSystem {
  int (*GetPixelFormat)(platform::Window* window);  // the format number, 0 for none
  platform::GLContext (*CreateContext)(platform::Window* window);  // null on failure
  bool (*MakeCurrent)(platform::Window* window, platform::GLContext context);
  bool (*DeleteContext)(platform::GLContext context);
  bool (*SwapBuffers)(platform::Window* window);
  bool (*SetSwapInterval)(int interval);
  void* (*GetProcAddress)(const char* name);  // needs a current context
  std::string (*Extensions)();                // the window system's extension string (GLX, WGL)
  platform::GLAttributes (*ActualAttributes)(platform::Window* window);  // what the window got
};

extern TGLWindowSystem GLWindowSystem;

// How libraries are opened; dlopen/dlsym/dlclose/dlerror by default.
struct TGLLibraries {
  void* (*Open)(const char* fileName);
  void* (*Symbol)(void* library, const char* name);
  void (*Close)(void* library);
  const char* (*LastError)() = nullptr;  // why the last Open failed; may be null
};

extern TGLLibraries GLLibraries;

#ifdef _WIN32
inline constexpr const char* kGLLibraryName = "opengl32.dll";
inline constexpr const char* kGLULibraryName = "glu32.dll";
#else
inline constexpr const char* kGLLibraryName = "libGL.so.1";
inline constexpr const char* kGLULibraryName = "libGLU.so.1";
#endif

// Unloads, then opens both libraries and resolves every core and GLU entry
// point. False (with both handles released and every pointer null) when
// either library cannot be opened or lacks an entry point nothing can start
// without (glGetString, glGetError, gluPerspective); GLLibraryProblem then
// says which and why. Loading twice keeps one copy of each.
bool LoadGLLibraries(const char* glName = kGLLibraryName, const char* gluName = kGLULibraryName);
// Why the last LoadGLLibraries failed ("cannot load libGLU.so.1 (the GLU
// library): <reason>", "libGLU.so.1 lacks gluPerspective"); "" after success.
const std::string& GLLibraryProblem();
// Releases both libraries, nulls every pointer, runs ClearExtensionProcs.
void UnloadGLLibraries();
// True while both libraries are open.
bool GLLibrariesLoaded();

// Nulls every extension pointer and sets LastPixelFormat to 0.
void ClearExtensionProcs();
// Resolves, through the procedure lookup and with a context current, every
// extension entry point that the context offers (its extension is a whole
// name in the GL extension string, or it is core in the context's GL_VERSION);
// the others stay null, whatever the lookup would answer. Then sets
// LastPixelFormat to 0.
void LoadExtensionProcs();
// One entry point through the procedure lookup, or null when the current
// context offers neither `extension` nor (coreSince > 0) a GL_VERSION of at
// least coreSince (major * 10 + minor). The rule LoadExtensionProcs follows.
void* LookUpExtensionProc(const char* name, const char* extension, int coreSince = 0);
// With a context current: sets the GL flags from the GL extension string (and
// the swap-control flag from the GLX one) and, when gluGetString is loaded,
// the GLU flags from the GLU extension string.
void ReadGLCapabilities();

// Makes `context` current on `window`; when the window's pixel-format number
// differs from LastPixelFormat, reloads the extension entry points and stores
// the number. Returns the window system's result.
bool MakeCurrent(platform::Window* window, platform::GLContext context);
// Makes no context current.
void ReleaseCurrent();
// Deletes `context` unless it is null.
void DeleteContext(platform::GLContext context);
int32_t LastPixelFormat();

// Fetches one error code with glGetError and returns it. The code's text
// ("No error", "Invalid enum", ...) becomes the last error text; a code above
// 0 is shown with ShowMessage(label, text). A code outside the seven known
// ones keeps the previous text.
int32_t CheckGLError(std::string_view label);
int32_t LastGLError();
const std::string& LastGLErrorText();

// The extension flags, by their listed names; false for a name not listed.
bool HasGLExtension(std::string_view name);
// Sets every flag false (as before the first ReadGLCapabilities).
void ClearGLCapabilities();

}  // namespace moxa::gr
