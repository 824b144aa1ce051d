/*
 * Fills the OpenGL binding table with functions that draw nothing but read, byte by byte, the
 * memory a driver would read through the pointers it is given, so a memory checker can catch a
 * buffer that is too short. Calls that set pixel alignment or client arrays only record their
 * values in one shared state; later picture and draw calls work out from it how far to read.
 * InstallNullGL has to run before any code that draws through the table.
 */
#include "fuzz/null_gl.h"

#include <cstddef>
#include <cstdint>

#include "gr/opengl.h"

namespace moxa::fuzz {
namespace {

using gr::GL;

// Everything read lands here, so no read can be optimised away.
volatile unsigned char gSink = 0;

// Each byte goes into a sum that wraps at 256, and the volatile store depends on that sum, so the
// loop has to touch the whole range. With zero bytes the pointer is not followed.
void Read(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  unsigned char sum = 0;
  for (std::size_t i = 0; i < bytes; ++i) sum = static_cast<unsigned char>(sum + p[i]);
  gSink = static_cast<unsigned char>(gSink + sum);
}

// Holds the caller's pointer, not a copy: the memory must still be alive when glDrawElements reads
// it.
struct ClientArray {
  bool enabled = false;
  GLint size = 0;
  GLsizei stride = 0;
  const void* pointer = nullptr;
};

// The alignments start at 4, as OpenGL's own do. Texture names start at 1 because 0 is OpenGL's
// default texture.
struct NullState {
  GLint packAlignment = 4;
  GLint unpackAlignment = 4;
  GLuint nextTexture = 1;
  ClientArray vertex, normal, color, texCoord;
};

// The installed lambdas capture nothing, so what one call leaves for a later one is kept here.
NullState& State() {
  static NullState state;
  return state;
}

std::size_t Components(GLenum format) {
  switch (format) {
    case GL_ALPHA: case GL_LUMINANCE: case GL_RED: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: case GL_BGR: return 3;
    case GL_RGBA: case GL_BGRA: return 4;
    default: return 4;
  }
}

// Bytes of a width x height picture of unsigned bytes whose rows start at the
// given alignment (the last row is not padded).
std::size_t ImageBytes(GLsizei width, GLsizei height, GLenum format, GLint alignment) {
  // Tested before the casts below, which would turn a negative size into a huge one.
  if (width <= 0 || height <= 0) return 0;
  const std::size_t row = static_cast<std::size_t>(width) * Components(format);
  const std::size_t a = alignment > 0 ? static_cast<std::size_t>(alignment) : 1;
  // Rounds the row up to a multiple of the alignment: 3 RGB pixels are 9 bytes, padded to 12 at
  // alignment 4, so two rows take 12 + 9 = 21 bytes.
  const std::size_t padded = (row + a - 1) / a * a;
  return padded * static_cast<std::size_t>(height - 1) + row;
}

ClientArray* ArrayFor(GLenum array) {
  switch (array) {
    case GL_VERTEX_ARRAY: return &State().vertex;
    case GL_NORMAL_ARRAY: return &State().normal;
    case GL_COLOR_ARRAY: return &State().color;
    case GL_TEXTURE_COORD_ARRAY: return &State().texCoord;
    default: return nullptr;
  }
}

// Leaves the enabled flag alone, since OpenGL lets an array be enabled before or after its pointer
// is set.
void SetArray(ClientArray& array, GLint size, GLsizei stride, const void* pointer) {
  array.size = size;
  array.stride = stride;
  array.pointer = pointer;
}

// One element of an enabled float array, as glArrayElement would fetch it.
void ReadElement(const ClientArray& array, GLuint index) {
  if (!array.enabled || array.pointer == nullptr) return;
  const std::size_t element = static_cast<std::size_t>(array.size) * sizeof(float);
  // A stride of 0 means tightly packed. With size 3, element 2 is then the 12 bytes from offset
  // 24; with a stride of 32 it starts at offset 64.
  const std::size_t stride = array.stride > 0 ? static_cast<std::size_t>(array.stride) : element;
  Read(static_cast<const unsigned char*>(array.pointer) + static_cast<std::size_t>(index) * stride, element);
}

void InstallState() {
  GL.glGetError = [] { return GLenum(GL_NO_ERROR); };
  GL.glGetString = [](GLenum) { return reinterpret_cast<const GLubyte*>(""); };
  GL.gluGetString = [](GLenum) { return reinterpret_cast<const GLubyte*>(""); };
  GL.glEnable = [](GLenum) {};
  GL.glDisable = [](GLenum) {};
  GL.glPushMatrix = [] {};
  GL.glPopMatrix = [] {};
  GL.glLoadIdentity = [] {};
  GL.glPointSize = [](GLfloat) {};
  GL.glColor3f = [](GLfloat, GLfloat, GLfloat) {};
  GL.glLightfv = [](GLenum, GLenum, const GLfloat* values) { Read(values, 4 * sizeof(float)); };
  // Writes 16 floats whatever is asked for, so the caller's buffer must have room for a matrix.
  GL.glGetFloatv = [](GLenum, GLfloat* out) {
    for (int i = 0; i < 16; ++i) out[i] = 0.0f;
  };
  GL.glGetIntegerv = [](GLenum name, GLint* out) {
    *out = name == GL_PACK_ALIGNMENT ? State().packAlignment : name == GL_UNPACK_ALIGNMENT ? State().unpackAlignment : 0;
  };
  GL.glPixelStorei = [](GLenum name, GLint value) {
    if (name == GL_PACK_ALIGNMENT) State().packAlignment = value;
    if (name == GL_UNPACK_ALIGNMENT) State().unpackAlignment = value;
  };
}

void InstallTextures() {
  GL.glGenTextures = [](GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = State().nextTexture++;
  };
  GL.glDeleteTextures = [](GLsizei n, const GLuint* names) { Read(names, static_cast<std::size_t>(n) * sizeof(GLuint)); };
  GL.glBindTexture = [](GLenum, GLuint) {};
  GL.glTexParameteri = [](GLenum, GLenum, GLint) {};
  GL.glTexImage2D = [](GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum,
                       const void* pixels) {
    // Null pixels are legal here: OpenGL then reserves the texture's storage without reading a
    // picture.
    if (pixels != nullptr) Read(pixels, ImageBytes(width, height, format, State().unpackAlignment));
  };
  GL.gluBuild2DMipmaps = [](GLenum, GLint, GLsizei width, GLsizei height, GLenum format, GLenum,
                            const void* pixels) -> GLint {
    Read(pixels, ImageBytes(width, height, format, State().unpackAlignment));
    return 0;
  };
  GL.gluScaleImage = [](GLenum format, GLint wIn, GLint hIn, GLenum, const void* in, GLint wOut, GLint hOut, GLenum,
                        void* out) -> GLint {
    Read(in, ImageBytes(wIn, hIn, format, State().unpackAlignment));
    auto* target = static_cast<unsigned char*>(out);
    // The input is measured with the unpack alignment and the output with the pack alignment, as
    // GLU does. Filling the output with a fixed pattern writes its full extent and keeps runs
    // repeatable.
    const std::size_t bytes = ImageBytes(wOut, hOut, format, State().packAlignment);
    for (std::size_t i = 0; i < bytes; ++i) target[i] = static_cast<unsigned char>(i);
    return 0;
  };
}

void InstallImmediateMode() {
  GL.glBegin = [](GLenum) {};
  GL.glEnd = [] {};
  GL.glNormal3fv = [](const GLfloat* v) { Read(v, 3 * sizeof(float)); };
  GL.glColor3fv = [](const GLfloat* v) { Read(v, 3 * sizeof(float)); };
  GL.glColor4fv = [](const GLfloat* v) { Read(v, 4 * sizeof(float)); };
  GL.glTexCoord2fv = [](const GLfloat* v) { Read(v, 2 * sizeof(float)); };
  GL.glTexCoord3fv = [](const GLfloat* v) { Read(v, 3 * sizeof(float)); };
  GL.glVertex2fv = [](const GLfloat* v) { Read(v, 2 * sizeof(float)); };
  GL.glVertex3fv = [](const GLfloat* v) { Read(v, 3 * sizeof(float)); };
  GL.glVertex4fv = [](const GLfloat* v) { Read(v, 4 * sizeof(float)); };
  GL.glMultiTexCoord2fvARB = [](GLenum, const GLfloat* v) { Read(v, 2 * sizeof(float)); };
}

void InstallArrays() {
  GL.glEnableClientState = [](GLenum array) {
    if (ClientArray* a = ArrayFor(array)) a->enabled = true;
  };
  GL.glDisableClientState = [](GLenum array) {
    if (ClientArray* a = ArrayFor(array)) a->enabled = false;
  };
  GL.glVertexPointer = [](GLint size, GLenum, GLsizei stride, const void* p) { SetArray(State().vertex, size, stride, p); };
  // OpenGL's normal pointer takes no size, as normals have three components.
  GL.glNormalPointer = [](GLenum, GLsizei stride, const void* p) { SetArray(State().normal, 3, stride, p); };
  GL.glColorPointer = [](GLint size, GLenum, GLsizei stride, const void* p) { SetArray(State().color, size, stride, p); };
  GL.glTexCoordPointer = [](GLint size, GLenum, GLsizei stride, const void* p) {
    SetArray(State().texCoord, size, stride, p);
  };
  // Indices are read as GLuint whatever type is passed. Each one fetches from the arrays enabled
  // at this moment, so an index beyond the vertices reads outside their buffer.
  GL.glDrawElements = [](GLenum, GLsizei count, GLenum, const void* indices) {
    const auto* list = static_cast<const GLuint*>(indices);
    for (GLsizei i = 0; i < count; ++i) {
      const GLuint index = list[i];
      ReadElement(State().vertex, index);
      ReadElement(State().normal, index);
      ReadElement(State().color, index);
      ReadElement(State().texCoord, index);
    }
  };
}

}  // namespace

// The table and state are reset first, so nothing from an earlier install remains and texture
// names start again at 1. The four installers set separate entries, so their order does not
// matter.
void InstallNullGL() {
  GL = gr::TGLTable{};
  State() = NullState{};
  InstallState();
  InstallTextures();
  InstallImmediateMode();
  InstallArrays();
}

}  // namespace moxa::fuzz
