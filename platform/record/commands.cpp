// SPDX-License-Identifier: MIT
// The calls the recorder follows: their names, their parameters with the values an
// experiment may give each, and GL's names for the values of their enums.
#include "record.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace record {

namespace {

using P = Parameter;

// a float, or a component of a colour or a depth, which GL clamps to 0 to 1
P f(const char *name) {
  // The range spans every finite float, so once a value has passed refusal's test against FLT_MAX
  // its bounds test cannot turn it away.
  return {name, Kind::Float, Names::None, -FLT_MAX, FLT_MAX};
}
P d(const char *name) {
  // Any finite double lies within these bounds, so for such a parameter refusal only turns away
  // infinities and values that are no number.
  return {name, Kind::Double, Names::None, -DBL_MAX, DBL_MAX};
}
P fUnit(const char *name) {
  return {name, Kind::Float, Names::None, 0, 1};
}
P dUnit(const char *name) {
  return {name, Kind::Double, Names::None, 0, 1};
}
// The bounds are doubles, like those of the other kinds; a double holds each 32-bit integer
// exactly, so INT32_MIN and INT32_MAX lose nothing on the way.
P i(const char *name, double low = INT32_MIN, double high = INT32_MAX) {
  return {name, Kind::Int, Names::None, low, high};
}
P e(const char *name, Names names) {
  // No range is given because refusal turns an enum away before it looks at one; names picks the
  // table that enumName must be asked for.
  return {name, Kind::Enum, names};
}
P other(const char *name, Kind kind) {
  // For the kinds that are neither a plain number nor an enum: bits, matrices, texture names and
  // pointers. They have no table of names, and changeable answers false for them.
  return {name, kind};
}

// Builds the list afresh on each call; parametersOf keeps the result, so this runs once for a
// command. The entries stand in the order of the arguments in the GL, GLU or SDL prototype, and a
// new entry has to keep to that order.
std::vector<Parameter> parametersFor(Command command) {
  using C = Command;
  // There is no default label, so a compiler that checks switches over enums can point out a
  // command that was added without a case here.
  switch (command) {
  case C::glBegin: return {e("mode", Names::Primitive)};
  case C::glVertex2f: return {f("x"), f("y")};
  case C::glVertex3f: return {f("x"), f("y"), f("z")};
  case C::glVertex4f: return {f("x"), f("y"), f("z"), f("w")};
  case C::glVertex2d: return {d("x"), d("y")};
  case C::glVertex3d: return {d("x"), d("y"), d("z")};
  case C::glVertex4d: return {d("x"), d("y"), d("z"), d("w")};
  case C::glVertex2i: return {i("x"), i("y")};
  case C::glVertex3i: return {i("x"), i("y"), i("z")};
  case C::glColor3f: return {fUnit("red"), fUnit("green"), fUnit("blue")};
  case C::glColor4f: return {fUnit("red"), fUnit("green"), fUnit("blue"), fUnit("alpha")};
  case C::glColor3d: return {dUnit("red"), dUnit("green"), dUnit("blue")};
  case C::glColor4d: return {dUnit("red"), dUnit("green"), dUnit("blue"), dUnit("alpha")};
  case C::glColor3ub:
    // No helper makes a Byte, so the entries are written out. The bounds are those of an unsigned
    // byte, and refusal also demands a whole number: 127.5 is turned away, 255 is taken.
    return {{"red", Kind::Byte, Names::None, 0, 255},
            {"green", Kind::Byte, Names::None, 0, 255},
            {"blue", Kind::Byte, Names::None, 0, 255}};
  case C::glColor4ub:
    return {{"red", Kind::Byte, Names::None, 0, 255},
            {"green", Kind::Byte, Names::None, 0, 255},
            {"blue", Kind::Byte, Names::None, 0, 255},
            {"alpha", Kind::Byte, Names::None, 0, 255}};
  case C::glTexCoord2f: return {f("s"), f("t")};
  case C::glTexCoord2d: return {d("s"), d("t")};
  case C::glNormal3f: return {f("x"), f("y"), f("z")};
  case C::glClear: return {other("mask", Kind::Bits)};
  case C::glClearColor:
    return {fUnit("red"), fUnit("green"), fUnit("blue"), fUnit("alpha")};
  case C::glClearDepth: return {dUnit("depth")};
  case C::glEnable:
  case C::glDisable: return {e("cap", Names::Capability)};
  case C::glDepthFunc: return {e("func", Names::Comparison)};
  case C::glShadeModel: return {e("mode", Names::Shading)};
  case C::glCullFace: return {e("mode", Names::Face)};
  case C::glFrontFace: return {e("mode", Names::Winding)};
  case C::glPolygonMode: return {e("face", Names::Face), e("mode", Names::PolygonMode)};
  case C::glBlendFunc: return {e("sfactor", Names::Blend), e("dfactor", Names::Blend)};
  case C::glViewport:
    // The corner may be negative, but a size may not: GL answers a negative width or height with
    // an error. A width of -1 is refused with "width takes a number from 0 to 16384".
    return {i("x"), i("y"), i("width", 0, 16384), i("height", 0, 16384)};
  case C::glMatrixMode: return {e("mode", Names::MatrixMode)};
  case C::glLoadMatrixf:
  case C::glLoadMatrixd:
  case C::glMultMatrixf:
  case C::glMultMatrixd: return {other("m", Kind::Matrix)};
  case C::glTranslatef: return {f("x"), f("y"), f("z")};
  case C::glTranslated: return {d("x"), d("y"), d("z")};
  case C::glScalef: return {f("x"), f("y"), f("z")};
  case C::glScaled: return {d("x"), d("y"), d("z")};
  case C::glRotatef: return {f("angle"), f("x"), f("y"), f("z")};
  case C::glRotated: return {d("angle"), d("x"), d("y"), d("z")};
  case C::glOrtho:
  case C::glFrustum:
    return {d("left"), d("right"), d("bottom"), d("top"), d("near"), d("far")};
  case C::gluPerspective:
    // The last member, true, makes both bounds open. A field of view of exactly 0 or 180 degrees,
    // an aspect of 0 or a near plane at 0 would make the projection divide by zero or collapse, so
    // the bounds themselves are refused as well.
    return {{"fovy", Kind::Double, Names::None, 0, 180, true},
            {"aspect", Kind::Double, Names::None, 0, DBL_MAX, true},
            {"zNear", Kind::Double, Names::None, 0, DBL_MAX, true},
            {"zFar", Kind::Double, Names::None, 0, DBL_MAX, true}};
  case C::gluOrtho2D: return {d("left"), d("right"), d("bottom"), d("top")};
  case C::gluLookAt:
    return {d("eyeX"),    d("eyeY"), d("eyeZ"), d("centerX"), d("centerY"),
            d("centerZ"), d("upX"),  d("upY"),  d("upZ")};
  case C::glGenTextures:
  // Only the count is a number that can be changed; the second argument is a pointer to the names,
  // which glGenTextures writes and glDeleteTextures reads.
  case C::glDeleteTextures: return {i("n", 0, 15), other("textures", Kind::Names)};
  case C::glBindTexture:
    return {e("target", Names::TextureTarget), other("texture", Kind::Name)};
  case C::glTexParameteri:
    // The prototype's last argument is a GLint, yet for these parameter names it carries an enum.
    // One table serves filters and wrap modes alike, since their values do not collide.
    return {e("target", Names::TextureTarget), e("pname", Names::TextureParameter),
            e("param", Names::TextureValue)};
  case C::glTexImage2D:
    // internalformat and format share one table, which is why sized formats such as GL_RGB8 stand
    // there beside orders such as GL_BGR. The old component counts 1 to 4 are legal internal
    // formats too, but they are not in the table, so enumName gives null for them.
    return {e("target", Names::TextureTarget),
            i("level", 0, 16),
            e("internalformat", Names::PixelFormat),
            i("width", 0, 16384),
            i("height", 0, 16384),
            i("border", 0, 1),
            e("format", Names::PixelFormat),
            e("type", Names::PixelType),
            other("pixels", Kind::Pointer)};
  case C::glTexEnvi:
    // Target, parameter name and value all draw on a single table, as the three sets are small and
    // their values distinct.
    return {e("target", Names::TextureEnvironment), e("pname", Names::TextureEnvironment),
            e("param", Names::TextureEnvironment)};
  case C::glPixelStorei: return {e("pname", Names::PixelStore), i("param", 1, 8)};
  case C::glHint: return {e("target", Names::Hint), e("mode", Names::HintMode)};
  // Open at zero because GL raises GL_INVALID_VALUE for a width of 0; the same holds for the point
  // size below.
  case C::glLineWidth: return {{"width", Kind::Float, Names::None, 0, 64, true}};
  case C::glPointSize: return {{"size", Kind::Float, Names::None, 0, 64, true}};
  case C::glGetIntegerv: return {e("pname", Names::Query), other("data", Kind::Pointer)};
  // Calls without arguments share an empty list. The buffer swap is among them because the
  // recorder follows it like a GL call.
  case C::glEnd:
  case C::glLoadIdentity:
  case C::glPushMatrix:
  case C::glPopMatrix:
  case C::glFlush:
  case C::glFinish:
  case C::glGetError:
  case C::SDL_GL_SwapBuffers: return {};
  }
  // Reached only with a value that no case names; the empty list then reads like that of a call
  // without parameters.
  return {};
}

using Named = std::pair<GLenum, const char *>; // a value and its name

// GL's names of the values of each group of enums
const std::vector<Named> &namesOf(Names names) {
  // The groups are kept apart because GL reuses its numbers: 0 is GL_POINTS as a primitive but
  // GL_ZERO as a blend factor, and 1 is GL_LINES or GL_ONE. Built on the first call and left
  // unchanged after it, so references into it stay valid.
  static const std::map<Names, std::vector<Named>> all = {
      {Names::Primitive,
       {{GL_POINTS, "GL_POINTS"},
        {GL_LINES, "GL_LINES"},
        {GL_LINE_LOOP, "GL_LINE_LOOP"},
        {GL_LINE_STRIP, "GL_LINE_STRIP"},
        {GL_TRIANGLES, "GL_TRIANGLES"},
        {GL_TRIANGLE_STRIP, "GL_TRIANGLE_STRIP"},
        {GL_TRIANGLE_FAN, "GL_TRIANGLE_FAN"},
        {GL_QUADS, "GL_QUADS"},
        {GL_QUAD_STRIP, "GL_QUAD_STRIP"},
        {GL_POLYGON, "GL_POLYGON"}}},
      {Names::Capability,
       {{GL_DEPTH_TEST, "GL_DEPTH_TEST"},
        {GL_TEXTURE_2D, "GL_TEXTURE_2D"},
        {GL_CULL_FACE, "GL_CULL_FACE"},
        {GL_BLEND, "GL_BLEND"},
        {GL_LIGHTING, "GL_LIGHTING"},
        {GL_LIGHT0, "GL_LIGHT0"},
        {GL_FOG, "GL_FOG"},
        {GL_ALPHA_TEST, "GL_ALPHA_TEST"},
        {GL_SCISSOR_TEST, "GL_SCISSOR_TEST"},
        {GL_STENCIL_TEST, "GL_STENCIL_TEST"},
        {GL_DITHER, "GL_DITHER"},
        {GL_LINE_SMOOTH, "GL_LINE_SMOOTH"},
        {GL_POINT_SMOOTH, "GL_POINT_SMOOTH"},
        {GL_POLYGON_SMOOTH, "GL_POLYGON_SMOOTH"},
        {GL_NORMALIZE, "GL_NORMALIZE"},
        {GL_COLOR_MATERIAL, "GL_COLOR_MATERIAL"},
        {GL_TEXTURE_1D, "GL_TEXTURE_1D"}}},
      {Names::Comparison,
       {{GL_NEVER, "GL_NEVER"},
        {GL_LESS, "GL_LESS"},
        {GL_EQUAL, "GL_EQUAL"},
        {GL_LEQUAL, "GL_LEQUAL"},
        {GL_GREATER, "GL_GREATER"},
        {GL_NOTEQUAL, "GL_NOTEQUAL"},
        {GL_GEQUAL, "GL_GEQUAL"},
        {GL_ALWAYS, "GL_ALWAYS"}}},
      {Names::Shading, {{GL_FLAT, "GL_FLAT"}, {GL_SMOOTH, "GL_SMOOTH"}}},
      {Names::Face,
       {{GL_FRONT, "GL_FRONT"},
        {GL_BACK, "GL_BACK"},
        {GL_FRONT_AND_BACK, "GL_FRONT_AND_BACK"}}},
      {Names::Winding, {{GL_CW, "GL_CW"}, {GL_CCW, "GL_CCW"}}},
      {Names::PolygonMode,
       {{GL_POINT, "GL_POINT"}, {GL_LINE, "GL_LINE"}, {GL_FILL, "GL_FILL"}}},
      {Names::Blend,
       {{GL_ZERO, "GL_ZERO"},
        {GL_ONE, "GL_ONE"},
        {GL_SRC_COLOR, "GL_SRC_COLOR"},
        {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"},
        {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
        {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
        {GL_DST_ALPHA, "GL_DST_ALPHA"},
        {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"},
        {GL_DST_COLOR, "GL_DST_COLOR"},
        {GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR"},
        {GL_SRC_ALPHA_SATURATE, "GL_SRC_ALPHA_SATURATE"}}},
      {Names::MatrixMode,
       {{GL_MODELVIEW, "GL_MODELVIEW"},
        {GL_PROJECTION, "GL_PROJECTION"},
        {GL_TEXTURE, "GL_TEXTURE"}}},
      {Names::TextureTarget, {{GL_TEXTURE_2D, "GL_TEXTURE_2D"}}},
      {Names::TextureParameter,
       {{GL_TEXTURE_MAG_FILTER, "GL_TEXTURE_MAG_FILTER"},
        {GL_TEXTURE_MIN_FILTER, "GL_TEXTURE_MIN_FILTER"},
        {GL_TEXTURE_WRAP_S, "GL_TEXTURE_WRAP_S"},
        {GL_TEXTURE_WRAP_T, "GL_TEXTURE_WRAP_T"}}},
      {Names::TextureValue,
       {{GL_NEAREST, "GL_NEAREST"},
        {GL_LINEAR, "GL_LINEAR"},
        {GL_NEAREST_MIPMAP_NEAREST, "GL_NEAREST_MIPMAP_NEAREST"},
        {GL_LINEAR_MIPMAP_NEAREST, "GL_LINEAR_MIPMAP_NEAREST"},
        {GL_NEAREST_MIPMAP_LINEAR, "GL_NEAREST_MIPMAP_LINEAR"},
        {GL_LINEAR_MIPMAP_LINEAR, "GL_LINEAR_MIPMAP_LINEAR"},
        {GL_CLAMP, "GL_CLAMP"},
        {GL_CLAMP_TO_EDGE, "GL_CLAMP_TO_EDGE"},
        {GL_REPEAT, "GL_REPEAT"}}},
      {Names::PixelFormat,
       {{GL_RGB, "GL_RGB"},
        {GL_RGBA, "GL_RGBA"},
        {GL_BGR, "GL_BGR"},
        {GL_BGRA, "GL_BGRA"},
        {GL_RGB8, "GL_RGB8"},
        {GL_RGBA8, "GL_RGBA8"},
        {GL_RGB16, "GL_RGB16"},
        {GL_RGBA16, "GL_RGBA16"},
        {GL_LUMINANCE, "GL_LUMINANCE"},
        {GL_LUMINANCE_ALPHA, "GL_LUMINANCE_ALPHA"},
        {GL_ALPHA, "GL_ALPHA"}}},
      {Names::PixelType,
       {{GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE"}, {GL_FLOAT, "GL_FLOAT"}}},
      {Names::TextureEnvironment,
       {{GL_TEXTURE_ENV, "GL_TEXTURE_ENV"},
        {GL_TEXTURE_ENV_MODE, "GL_TEXTURE_ENV_MODE"},
        {GL_MODULATE, "GL_MODULATE"},
        {GL_REPLACE, "GL_REPLACE"},
        {GL_DECAL, "GL_DECAL"},
        {GL_BLEND, "GL_BLEND"}}},
      {Names::PixelStore,
       {{GL_UNPACK_ALIGNMENT, "GL_UNPACK_ALIGNMENT"},
        {GL_PACK_ALIGNMENT, "GL_PACK_ALIGNMENT"}}},
      {Names::Hint,
       {{GL_PERSPECTIVE_CORRECTION_HINT, "GL_PERSPECTIVE_CORRECTION_HINT"},
        {GL_LINE_SMOOTH_HINT, "GL_LINE_SMOOTH_HINT"},
        {GL_POINT_SMOOTH_HINT, "GL_POINT_SMOOTH_HINT"},
        {GL_POLYGON_SMOOTH_HINT, "GL_POLYGON_SMOOTH_HINT"},
        {GL_FOG_HINT, "GL_FOG_HINT"}}},
      {Names::HintMode,
       {{GL_DONT_CARE, "GL_DONT_CARE"},
        {GL_FASTEST, "GL_FASTEST"},
        {GL_NICEST, "GL_NICEST"}}},
      {Names::Query,
       {{GL_VIEWPORT, "GL_VIEWPORT"},
        {GL_MAX_TEXTURE_SIZE, "GL_MAX_TEXTURE_SIZE"},
        {GL_UNPACK_ALIGNMENT, "GL_UNPACK_ALIGNMENT"},
        {GL_MATRIX_MODE, "GL_MATRIX_MODE"},
        {GL_TEXTURE_BINDING_2D, "GL_TEXTURE_BINDING_2D"}}},
  };
  // The function returns a reference, so the empty answer must outlive the call too. It serves
  // groups without an entry above, such as Names::None.
  static const std::vector<Named> none;
  auto found = all.find(names);
  return found == all.end() ? none : found->second;
}

} // namespace

// The strings must be the exact symbol names, since the interposer hands them to dlsym to find the
// real functions.
const char *nameOf(Command command) {
// Turns each entry of the command list into a string literal and a comma, so that glBegin becomes
// "glBegin", and the names need no second list to be kept in step.
#define RECORD_NAME(name) #name,
  static const char *const names[] = {RECORD_COMMANDS(RECORD_NAME)};
#undef RECORD_NAME
  // Right only while the enumerators of Command count up from zero in the order of
  // RECORD_COMMANDS, with no values of their own. There is no bounds check.
  return names[static_cast<int>(command)];
}

// Fills its cache on demand: the first request for a command runs parametersFor, later ones find
// the stored list. A map does not move its elements when it grows, so references handed out
// earlier stay valid. No lock guards the insertion, so calls must come from one thread at a time.
const std::vector<Parameter> &parametersOf(Command command) {
  static std::map<Command, std::vector<Parameter>> known;
  auto found = known.find(command);
  // emplace returns a pair of iterator and flag; first is the iterator to the new entry, which
  // spares a second search.
  if (found == known.end()) found = known.emplace(command, parametersFor(command)).first;
  return found->second;
}

// Returns null when the group has no such value, which callers must expect, as a program may pass
// numbers that the tables leave out. Otherwise the result points to a string literal and needs no
// freeing.
const char *enumName(Names names, GLenum value) {
  const std::vector<Named> &known = namesOf(names);
  auto found = std::find_if(known.begin(), known.end(),
                            [value](const Named &named) { return named.first == value; });
  return found == known.end() ? nullptr : found->second;
}

// Names the kinds that are accepted rather than those that are not, so a kind added later stays
// unchangeable until it is listed here.
bool changeable(const Parameter &parameter) {
  return parameter.kind == Kind::Float || parameter.kind == Kind::Double ||
         parameter.kind == Kind::Int || parameter.kind == Kind::Byte;
}

// An empty string means that the value is accepted; anything else is the message that says why
// not. The tests run from the general to the particular, and the later ones rely on the earlier.
std::string refusal(const Parameter &parameter, double value) {
  if (!changeable(parameter)) return "only numbers can be changed here";
  // Has to come before the range test: each comparison with NaN is false, so NaN would count as
  // neither below nor above and would be accepted.
  if (!std::isfinite(value)) return "not a number";
  // The value arrives as a double, which can be finite and still too large for the call: 1e39
  // passes the test above, but a float ends near 3.4e38.
  if (parameter.kind == Kind::Float && std::fabs(value) > FLT_MAX)
    return "larger than a float holds";
  // floor leaves whole numbers as they are, negative ones too: -3 stays -3 and passes, while 2.5
  // becomes 2 and is refused.
  if ((parameter.kind == Kind::Int || parameter.kind == Kind::Byte) &&
      value != std::floor(value))
    return "a whole number is needed";
  // An open parameter excludes the bound itself: 180 for fovy gives 180 >= 180 and is refused,
  // while 1 for a colour component gives 1 > 1, which is false, and is accepted.
  bool below = parameter.open ? value <= parameter.low : value < parameter.low;
  bool above = parameter.open ? value >= parameter.high : value > parameter.high;
  if (!below && !above) return "";
  char text[160];
  // A limit that is merely the largest value of the type would tell the reader nothing, so it is
  // left out of the message: fovy yields "between 0 and 180", aspect just "greater than 0".
  bool bounded = parameter.high < 1e300 && parameter.high != FLT_MAX &&
                 parameter.high != DBL_MAX && parameter.high != INT32_MAX;
  if (bounded)
    snprintf(text, sizeof text, "%s takes a number %s %g %s %g", parameter.name,
             parameter.open ? "between" : "from", parameter.low,
             parameter.open ? "and" : "to", parameter.high);
  else
    snprintf(text, sizeof text, "%s takes a number %s %g", parameter.name,
             parameter.open ? "greater than" : "of at least", parameter.low);
  // The conversion to std::string copies the characters before the local array goes.
  return text;
}

} // namespace record
