/*
 * Replaces the OpenGL function table with fakes that write their calls as text lines into one
 * shared list, which tests then compare with expected lines. SetUp saves the real tables, empties
 * the shared state and installs the fakes group by group; TearDown puts the saved tables and
 * message sink back. The fakes capture nothing: settings such as the forced error, the pixel
 * alignments and the next texture name live in the single object returned by Fake(), where both
 * tests and fakes reach them. Enum values are written in hexadecimal, sizes and names in decimal.
 */
#include "tests/gr_tex/tex_recorder.h"

#include <cstdio>

namespace moxa::gr::testing {
namespace {

void Record(std::string call) { Calls().push_back(std::move(call)); }

// The buffer has room to spare: a 32-bit value needs at most ten characters and the terminator.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

std::string Num(long long value) { return std::to_string(value); }

// Writes a pointer as its distance in floats from the mesh data, so vertexBase + 9 becomes "+9"
// and the expected text does not depend on where the array was allocated. The pointer must lie in
// the array that vertexBase points to. Without a base the line just says "ptr".
std::string Floats(const void* p) {
  if (p == nullptr) return "null";
  if (Fake().vertexBase == nullptr) return "ptr";
  return "+" + Num(static_cast<const float*>(p) - Fake().vertexBase);
}

// Counts in 32-bit index entries, not bytes, so a run starting at the fourth index is written as
// "+3".
std::string Entries(const void* p) {
  if (p == nullptr) return "null";
  if (Fake().indexBase == nullptr) return "ptr";
  return "+" + Num(static_cast<const int32_t*>(p) - Fake().indexBase);
}

void InstallState() {
  // Not recorded, so error checks add no lines to the call list. The forced error never clears,
  // unlike a real error flag, which a query resets.
  GL.glGetError = [] { return Fake().alwaysError ? GLenum(GL_INVALID_OPERATION) : GLenum(GL_NO_ERROR); };
  GL.glGetString = [](GLenum name) {
    // The pointer refers to the string held in Fake(), so it is good only until glExtensions is
    // next assigned. Other names get null.
    return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(Fake().glExtensions.c_str()) : nullptr;
  };
  GL.glEnable = [](GLenum cap) { Record("glEnable(" + Hex(cap) + ")"); };
  GL.glDisable = [](GLenum cap) { Record("glDisable(" + Hex(cap) + ")"); };
  GL.glPixelStorei = [](GLenum pname, GLint value) {
    // The two alignments are remembered so that glGetIntegerv can hand them back, which lets code
    // save and restore them as it would with a real context.
    if (pname == GL_PACK_ALIGNMENT) Fake().packAlignment = value;
    if (pname == GL_UNPACK_ALIGNMENT) Fake().unpackAlignment = value;
    Record("glPixelStorei(" + Hex(pname) + "," + Num(value) + ")");
  };
  GL.glGetIntegerv = [](GLenum pname, GLint* out) {
    // Queries other than the two alignments leave the caller's variable as it was, so it needs a
    // starting value.
    if (pname == GL_PACK_ALIGNMENT) *out = Fake().packAlignment;
    if (pname == GL_UNPACK_ALIGNMENT) *out = Fake().unpackAlignment;
  };
  GL.glGetFloatv = [](GLenum, GLfloat*) { Record("glGetFloatv"); };
}

void InstallTextures() {
  GL.glGenTextures = [](GLsizei n, GLuint* names) {
    // Names count upwards and are not reused after deletion, so a test can tell a replaced texture
    // from its predecessor by number.
    for (GLsizei i = 0; i < n; ++i) names[i] = Fake().nextTextureName++;
    Record("glGenTextures(" + Num(n) + ")");
  };
  GL.glDeleteTextures = [](GLsizei n, const GLuint* names) {
    // Writes one line per deleted name, whereas glGenTextures writes one line for the whole call.
    for (GLsizei i = 0; i < n; ++i) Record("glDeleteTextures(" + Num(names[i]) + ")");
  };
  GL.glBindTexture = [](GLenum target, GLuint name) { Record("glBindTexture(" + Hex(target) + "," + Num(name) + ")"); };
  GL.glTexParameteri = [](GLenum target, GLenum pname, GLint value) {
    Record("glTexParameteri(" + Hex(target) + "," + Hex(pname) + "," + Hex(static_cast<unsigned>(value)) + ")");
  };
  GL.glTexImage2D = [](GLenum, GLint level, GLint internal, GLsizei w, GLsizei h, GLint, GLenum format, GLenum,
                       const void*) {
    Record("glTexImage2D(" + Num(level) + "," + Hex(static_cast<unsigned>(internal)) + "," + Num(w) + "," + Num(h) +
           "," + Hex(format) + ")");
  };
  GL.gluBuild2DMipmaps = [](GLenum, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum, const void*) {
    Record("gluBuild2DMipmaps(" + Hex(static_cast<unsigned>(internal)) + "," + Num(w) + "," + Num(h) + "," +
           Hex(format) + ")");
    // Zero is the GLU result for success.
    return GLint(0);
  };
  GL.gluScaleImage = [](GLenum format, GLint wIn, GLint hIn, GLenum, const void*, GLint wOut, GLint hOut, GLenum,
                        GLvoid*) {
    // Adds the alignments in force at this moment, because scaling reads and writes rows according
    // to them. The output buffer is left untouched.
    Record("gluScaleImage(" + Hex(format) + "," + Num(wIn) + "," + Num(hIn) + "," + Num(wOut) + "," + Num(hOut) +
           ") alignment " + Num(Fake().packAlignment) + "," + Num(Fake().unpackAlignment));
    return GLint(0);
  };
  GL.glActiveTextureARB = [](GLenum unit) { Record("glActiveTextureARB(" + Hex(unit) + ")"); };
  GL.glTexEnvi = [](GLenum target, GLenum pname, GLint value) {
    Record("glTexEnvi(" + Hex(target) + "," + Hex(pname) + "," + Hex(static_cast<unsigned>(value)) + ")");
  };
  GL.glTexGeni = [](GLenum coord, GLenum pname, GLint value) {
    Record("glTexGeni(" + Hex(coord) + "," + Hex(pname) + "," + Hex(static_cast<unsigned>(value)) + ")");
  };
  GL.glTexGenfv = [](GLenum coord, GLenum pname, const GLfloat* v) {
    // Reads four coefficients, so the caller must pass a full plane. The casts drop fractions: 0.5
    // is written as 0.
    Record("glTexGenfv(" + Hex(coord) + "," + Hex(pname) + "," + Num(static_cast<long long>(v[0])) + "," +
           Num(static_cast<long long>(v[1])) + "," + Num(static_cast<long long>(v[2])) + "," +
           Num(static_cast<long long>(v[3])) + ")");
  };
}

void InstallImmediate() {
  GL.glBegin = [](GLenum mode) { Record("glBegin(" + Hex(mode) + ")"); };
  GL.glEnd = [] { Record("glEnd"); };
  GL.glNormal3fv = [](const GLfloat* v) { Record("glNormal3fv(" + Floats(v) + ")"); };
  GL.glColor3fv = [](const GLfloat* v) { Record("glColor3fv(" + Floats(v) + ")"); };
  GL.glColor4fv = [](const GLfloat* v) { Record("glColor4fv(" + Floats(v) + ")"); };
  GL.glTexCoord2fv = [](const GLfloat* v) { Record("glTexCoord2fv(" + Floats(v) + ")"); };
  GL.glTexCoord3fv = [](const GLfloat* v) { Record("glTexCoord3fv(" + Floats(v) + ")"); };
  GL.glMultiTexCoord2fvARB = [](GLenum unit, const GLfloat* v) {
    Record("glMultiTexCoord2fvARB(" + Hex(unit) + "," + Floats(v) + ")");
  };
  GL.glVertex2fv = [](const GLfloat* v) { Record("glVertex2fv(" + Floats(v) + ")"); };
  GL.glVertex3fv = [](const GLfloat* v) { Record("glVertex3fv(" + Floats(v) + ")"); };
  GL.glVertex4fv = [](const GLfloat* v) { Record("glVertex4fv(" + Floats(v) + ")"); };
}

// Array pointers are written in floats from the base, but the stride appears as passed, which
// OpenGL defines in bytes. A vertex of 8 floats therefore shows a stride of 32 beside an offset
// such as "+3".
void InstallArrays() {
  GL.glEnableClientState = [](GLenum array) { Record("glEnableClientState(" + Hex(array) + ")"); };
  GL.glDisableClientState = [](GLenum array) { Record("glDisableClientState(" + Hex(array) + ")"); };
  GL.glVertexPointer = [](GLint size, GLenum, GLsizei stride, const void* p) {
    Record("glVertexPointer(" + Num(size) + "," + Num(stride) + "," + Floats(p) + ")");
  };
  GL.glTexCoordPointer = [](GLint size, GLenum, GLsizei stride, const void* p) {
    Record("glTexCoordPointer(" + Num(size) + "," + Num(stride) + "," + Floats(p) + ")");
  };
  GL.glNormalPointer = [](GLenum, GLsizei stride, const void* p) {
    Record("glNormalPointer(" + Num(stride) + "," + Floats(p) + ")");
  };
  GL.glColorPointer = [](GLint size, GLenum, GLsizei stride, const void* p) {
    Record("glColorPointer(" + Num(size) + "," + Num(stride) + "," + Floats(p) + ")");
  };
  GL.glDrawElements = [](GLenum mode, GLsizei count, GLenum, const void* indices) {
    Record("glDrawElements(" + Hex(mode) + "," + Num(count) + "," + Entries(indices) + ")");
  };
}

}  // namespace

// Created on first use and shared by the fakes and the tests; SetUp assigns a fresh value, so
// settings do not carry over from one test to the next.
FakeTexGL& Fake() {
  static FakeTexGL fake;
  return fake;
}

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  // An empty prefix matches each line, which gives a test the whole list; a line shorter than the
  // prefix does not match.
  for (const std::string& call : Calls())
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  return found;
}

// Saving must come first, since the lines below overwrite the tables. The table is then emptied
// before the fakes go in, so no entry of the earlier binding stays behind, and the capabilities
// are cleared so that none from an earlier test remain.
void RecordingTexTest::SetUp() {
  savedGL_ = GL;
  savedWindowSystem_ = GLWindowSystem;
  Fake() = FakeTexGL{};
  Calls().clear();
  GL = TGLTable{};
  InstallState();
  InstallTextures();
  InstallImmediate();
  InstallArrays();
  GLWindowSystem.Extensions = [] { return std::string(); };
  ClearGLCapabilities();
  // The sink holds a pointer to this fixture, so TearDown has to take it out before the fixture is
  // destroyed.
  savedSink_ = platform::SetMessageSink(
      [this](std::string_view caption, std::string_view) { captions_.emplace_back(caption); });
}

void RecordingTexTest::TearDown() {
  platform::SetMessageSink(std::move(savedSink_));
  ClearGLCapabilities();
  GL = savedGL_;
  GLWindowSystem = savedWindowSystem_;
}

// The names must be in place before the capabilities are read, because the fake glGetString serves
// them from there.
void RecordingTexTest::OfferExtensions(const std::string& names) {
  Fake().glExtensions = names;
  ReadGLCapabilities();
}

// Forgets lines and captions but keeps the fakes, texture numbering, alignments and error setting,
// so a test can drop the traces of its preparation and go on.
void RecordingTexTest::ClearRecords() {
  Calls().clear();
  captions_.clear();
}

}  // namespace moxa::gr::testing
