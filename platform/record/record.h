// SPDX-License-Identifier: MIT
// The frame recorder beneath the programs, the same on every target: it follows the GL
// and GLU calls a program makes and the state they leave (matrices, current colour,
// switches, textures), records a frame's calls with the file and line of each when
// asked, works out each vertex's way from object to window coordinates, and writes the
// frame's report as JSON. The browser's layer (platform/web/) passes the calls on to
// WebGL; on the desktop interposer.cpp passes them on to the real GL.
#pragma once

#include <GL/gl.h>
#include <array>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace record {

// Every call the recorder follows: GL's and GLU's, and SDL's buffer swap, which ends a
// frame. The enumerators have the calls' own names.
// clang-format off
#define RECORD_COMMANDS(X)                                                               \
  X(glBegin) X(glEnd)                                                                    \
  X(glVertex2f) X(glVertex3f) X(glVertex4f) X(glVertex2d) X(glVertex3d) X(glVertex4d)    \
  X(glVertex2i) X(glVertex3i)                                                            \
  X(glColor3f) X(glColor4f) X(glColor3d) X(glColor4d) X(glColor3ub) X(glColor4ub)        \
  X(glTexCoord2f) X(glTexCoord2d) X(glNormal3f)                                          \
  X(glClear) X(glClearColor) X(glClearDepth) X(glEnable) X(glDisable) X(glDepthFunc)     \
  X(glShadeModel) X(glCullFace) X(glFrontFace) X(glPolygonMode) X(glBlendFunc)           \
  X(glViewport)                                                                          \
  X(glMatrixMode) X(glLoadIdentity) X(glLoadMatrixf) X(glLoadMatrixd) X(glMultMatrixf)   \
  X(glMultMatrixd) X(glTranslatef) X(glTranslated) X(glScalef) X(glScaled) X(glRotatef)  \
  X(glRotated) X(glPushMatrix) X(glPopMatrix) X(glOrtho) X(glFrustum)                    \
  X(gluPerspective) X(gluOrtho2D) X(gluLookAt)                                           \
  X(glGenTextures) X(glDeleteTextures) X(glBindTexture) X(glTexParameteri)               \
  X(glTexImage2D) X(glTexEnvi) X(glPixelStorei)                                          \
  X(glHint) X(glLineWidth) X(glPointSize) X(glFlush) X(glFinish) X(glGetError)           \
  X(glGetIntegerv) X(SDL_GL_SwapBuffers)
// clang-format on

#define RECORD_ENUMERATOR(name) name,
enum class Command : unsigned char { RECORD_COMMANDS(RECORD_ENUMERATOR) };
#undef RECORD_ENUMERATOR

// What kind of value a parameter takes, which says how it is shown and whether it can be
// changed in an experiment (the numbers can).
enum class Kind : unsigned char {
  Float,   // GLfloat, GLclampf
  Double,  // GLdouble, GLclampd
  Int,     // GLint, GLsizei
  Byte,    // GLubyte
  Name,    // GLuint: a texture's name
  Enum,    // GLenum, or a GLint that holds one, named from its group
  Bits,    // GLbitfield
  Matrix,  // a pointer to 16 numbers, column by column
  Names,   // a pointer to texture names, as many as the call's first argument
  Pointer, // any other pointer: pixels, or where a result goes
};

// The names a GLenum parameter takes its value from.
enum class Names : unsigned char {
  None,
  Primitive,
  Capability,
  Comparison,
  Shading,
  Face,
  Winding,
  PolygonMode,
  Blend,
  MatrixMode,
  TextureTarget,
  TextureParameter,
  TextureValue,
  PixelFormat,
  PixelType,
  TextureEnvironment,
  PixelStore,
  Hint,
  HintMode,
  Query,
};

struct Parameter {
  const char *name;
  Kind kind;
  Names names = Names::None;
  double low = -1e300, high = 1e300; // the values an experiment may give it
  bool open = false;                 // whether low and high themselves are left out
};

// The call's name and parameters.
const char *nameOf(Command command);
const std::vector<Parameter> &parametersOf(Command command);
// GL's name for a value of an enum parameter, or nullptr.
const char *enumName(Names names, GLenum value);
// Whether an experiment can change the parameter: a number's can.
bool changeable(const Parameter &parameter);
// Why a value cannot be an experiment's for the parameter, or "" when it can.
std::string refusal(const Parameter &parameter, double value);

// Where a call was made: a file and line (from the compiler), or a return address for
// resolve() to look up in the debug information.
struct Site {
  const char *file = nullptr;
  int line = 0;
  const void *address = nullptr;
};

struct Call {
  Command command = Command::glFlush;
  Site site;
  long number = 0;                    // how many calls were followed before it
  std::array<double, 16> arguments{}; // numbers as double; a matrix's 16 values
  const void *data = nullptr;         // what a Pointer argument points at
};

// Puts each argument of a call in its place: a number as a double, the values a matrix
// or a list of texture names points at from there on (the list's length comes first),
// any other pointer as the call's data.
template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number>>>
void put(Call &call, size_t &at, Number value) {
  call.arguments[at++] = double(value);
}
inline void put(Call &call, size_t &at, const GLfloat *matrix) {
  for (int k = 0; k < 16; ++k)
    call.arguments[at + k] = matrix[k];
  at += 16;
}
inline void put(Call &call, size_t &at, const GLdouble *matrix) {
  for (int k = 0; k < 16; ++k)
    call.arguments[at + k] = matrix[k];
  at += 16;
}
inline void put(Call &call, size_t &at, const GLuint *names) {
  for (int k = 0; k < int(call.arguments[0]) && at < 16; ++k)
    call.arguments[at++] = names[k];
}
inline void put(Call &call, size_t &at, const void *data) {
  call.data = data, ++at;
}
// Where a call writes its results (glGenTextures' names): read by results() once it has
// been made.
inline void put(Call &call, size_t &at, GLuint *names) { // NOLINT(*-non-const-parameter)
  call.data = names, ++at;
}

// The results a call has written, put in their place in its arguments.
inline void results(Call &call) {
  if (call.command != Command::glGenTextures || !call.data) return;
  const auto *names = static_cast<const GLuint *>(call.data);
  for (int k = 0; k < int(call.arguments[0]) && k < 15; ++k)
    call.arguments[1 + k] = names[k];
}

// A call of `command` made at `site` with these arguments.
template <class... Arguments>
Call callOf(Command command, const Site &site, Arguments... arguments) {
  Call call;
  call.command = command, call.site = site;
  [[maybe_unused]] size_t at = 0;
  (put(call, at, arguments), ...);
  return call;
}

constexpr double pi = 3.14159265358979323846;

using Vector = std::array<double, 4>;
using Matrix = std::array<double, 16>; // column by column: m[4 * column + row]

Matrix identity();
Matrix multiply(const Matrix &a, const Matrix &b);
Vector transform(const Matrix &m, const Vector &v);
// The matrix a matrix call multiplies the current one by; identity for other calls.
Matrix factor(const Call &call);
// A perspective projection's field of view (in degrees), aspect and planes.
struct Perspective {
  double fovy, aspect, near, far;
};
// Whether m is a perspective that gluPerspective makes, and which.
bool perspectiveOf(const Matrix &m, Perspective &perspective);
// The matrix in words where it is simple ("a translation by (−1.5, 0, −6)"), else "".
std::string words(const Matrix &m);

// A vertex's way from the object's coordinates to the window's.
struct Way {
  Vector object, eye, clip, ndc, window; // window: x, y from the top, depth
  double glY = 0;                        // window y from the bottom, as GL counts it
  Vector colour, texcoord;
};

// A call as the program made it, and as it was carried out: the same unless an
// experiment changed its numbers or, when `on` is false, left it out.
struct Passed {
  Call made, done;
  bool on = true;
};

// One matrix stack's top with the calls since it was last loaded, so that it can be
// worked out again with changed calls.
struct Level {
  Matrix matrix = identity();
  std::vector<Passed> calls;
};

struct Texture {
  std::map<GLenum, GLint> parameters; // set by glTexParameteri; GL's defaults otherwise
  std::map<GLenum, Passed> origins;   // the call that set each
};

// The pipeline's state as the calls followed have set it, with the call that set each
// part: the state a frame starts with, and how it came to be.
struct State {
  std::array<std::vector<Level>, 3> stacks{}; // model-view, projection, texture
  GLenum matrixMode = GL_MODELVIEW;
  Vector colour{1, 1, 1, 1}, texcoord{0, 0, 0, 1};
  Vector clearColour{0, 0, 0, 0};
  double clearDepth = 1;
  GLenum depthFunc = GL_LESS, shadeModel = GL_SMOOTH, cullFace = GL_BACK;
  GLenum frontFace = GL_CCW, polygonMode = GL_FILL, blendSource = GL_ONE;
  GLenum blendTarget = GL_ZERO, textureMode = GL_MODULATE;
  std::map<GLenum, bool> enabled;
  std::array<int, 4> viewport{};
  bool viewportSet = false; // by the program; else the window's
  std::array<int, 2> window{};
  GLuint texture = 0;
  std::map<GLuint, Texture> textures;
  GLenum begun = 0; // the primitive between glBegin and glEnd, 0 outside
  // what set each part but the matrices and the textures' parameters, by its name in the
  // report ("clear colour")
  std::map<std::string, Passed> origins;
  State();
  [[nodiscard]] const Matrix &top(GLenum mode) const;
  [[nodiscard]] bool on(GLenum capability) const;
};

// The calls that set the state a frame starts with, each with what it set ("clear
// colour", "projection matrix"), in the order they were made.
struct Origin {
  std::string sets;
  Passed call;
  GLenum mode = 0;    // the matrix mode its matrix calls were made in
  GLuint texture = 0; // the texture its texture's parameter was set for
};
std::vector<Origin> origins(const State &state);

// The state now; set again by the browser's layer to replay a frame.
State &state();
// Follows a call: `made` as the program made it, `done` as it is carried out (the same,
// unless an experiment changed it; nothing is carried out when `on` is false).
void follow(const Call &program, const Call &done, bool on);
inline void follow(const Call &call) {
  follow(call, call, true);
}
// What follow does to the state, and no more: no frame, no record.
void apply(const Call &made, const Call &done, bool on);
// The window's size: the viewport's until the program sets one.
void setWindow(int width, int height);
// The way of a vertex given now with these object coordinates.
Way way(const Vector &object);

// One call of a recorded frame.
struct Recorded : Passed {
  bool changesMatrix = false;
  Matrix matrix{}; // the matrix after it, where it changes one
  int vertex = -1; // the index of the call's vertex in the frame's
};

struct Frame {
  int number = 0; // counted from 1
  State start;    // the state before its first call
  std::vector<Recorded> calls;
  std::vector<Way> vertices;
};

// Frames are ended by the buffer swap; one is recorded when asked, or every one while
// `every` is set. The last one recorded whole is kept.
void recordEvery(bool on);
void recordNext();
bool recording();
int framesEnded();
const Frame *lastRecorded();
// Called with each frame recorded, once it has ended.
void onRecorded(void (*recorded)(const Frame &frame));
// How the sites given by return addresses are looked up (the desktop's interposer).
void setResolver(Site (*lookUp)(const void *address));
Site resolve(const Site &site);

// The frame's report as JSON (the page's window.demo.probe(), ./run.sh --probe).
std::string report(const Frame &frame);

} // namespace record
