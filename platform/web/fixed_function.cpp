// SPDX-License-Identifier: MIT
// The fixed-function pipeline that the programs draw with in the browser, done with
// WebGL 1 beneath them (emscripten's GL emulation is not linked). The state comes from
// the frame recorder, which has followed each call: the matrices, the current colour and
// texture coordinate, the switches, the textures' parameters. The vertices of each
// glBegin/glEnd pair go into a buffer of their own, kept from frame to frame and uploaded
// again only when they change; two small shaders draw them, one with the texture.
// All the pairs of a frame share one buffer, each at its own place, so that WebGL is
// given little more each frame than the matrices and the draws.
// What WebGL lacks is done here: quads and polygons as triangles, flat shading (each
// primitive's vertices given the colour of the one GL takes it from), polygons drawn as
// lines or points, GL_CLAMP as clamping to the edge, and a texture without its mipmaps
// left off, as GL leaves an incomplete texture. Textures are named as the desktop's GL
// names them, the lowest free name first; WebGL's own names stay beneath.
#define GL_GLEXT_PROTOTYPES
#include "layer.h"

#include <GL/glext.h>
#include <SDL.h>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

extern "C" {
// webgl.cpp: the texels in the layouts WebGL takes
void demoTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                    GLsizei height, GLint border, GLenum format, GLenum type,
                    const void *pixels);
void demo_probe_note(const char *text); // library_probe.js: what the page is told
}

namespace demo {

namespace {

struct Vertex {
  float position[4], colour[4], texcoord[4];
};

const char *const vertexShader = R"(
attribute vec4 position;
attribute vec4 colour;
attribute vec4 texcoord;
uniform mat4 transform;
uniform mat4 textureMatrix;
uniform float pointSize;
varying vec4 shade;
varying vec4 coordinate;
void main() {
  gl_Position = transform * position;
  gl_PointSize = pointSize;
  shade = colour;
  coordinate = textureMatrix * texcoord;
})";

const char *const precision = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 shade;
varying vec4 coordinate;
)";

const char *const plainShader = "void main() { gl_FragColor = shade; }";

// GL_MODULATE multiplies the texel by the colour, GL_REPLACE shows it as it is
const char *const texturedShader = R"(
uniform sampler2D picture;
uniform float replace;
void main() {
  vec4 texel = texture2D(picture, coordinate.st / coordinate.q);
  gl_FragColor = replace > 0.5 ? texel : texel * shade;
})";

struct Program {
  GLuint id = 0;
  GLint transform = -1, textureMatrix = -1, replace = -1;
  std::array<float, 16> transformGiven{}, textureMatrixGiven{}; // the uniforms' values
  float replaceGiven = -1;
};
Program plain, textured;
const Program *used = nullptr;

GLuint compiled(GLenum type, const std::string &source) {
  GLuint shader = glCreateShader(type);
  const char *text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

Program linked(const char *fragment) {
  Program program;
  program.id = glCreateProgram();
  glAttachShader(program.id, compiled(GL_VERTEX_SHADER, vertexShader));
  glAttachShader(program.id,
                 compiled(GL_FRAGMENT_SHADER, std::string(precision) + fragment));
  glBindAttribLocation(program.id, 0, "position");
  glBindAttribLocation(program.id, 1, "colour");
  glBindAttribLocation(program.id, 2, "texcoord");
  glLinkProgram(program.id);
  program.transform = glGetUniformLocation(program.id, "transform");
  program.textureMatrix = glGetUniformLocation(program.id, "textureMatrix");
  program.replace = glGetUniformLocation(program.id, "replace");
  glUseProgram(program.id);
  glUniform1f(glGetUniformLocation(program.id, "pointSize"), 1);
  return program;
}

// The frame's glBegin/glEnd pairs as drawn, one after another, as last uploaded into the
// buffer, which holds room for `room` vertices; the next pair's place.
GLuint buffer = 0;
std::vector<Vertex> uploaded;
size_t room = 0, nextPlace = 0;
std::vector<Vertex> given, drawn; // the pair's vertices as given, and as drawn
std::vector<int> corners, sizes;  // its polygons' vertices, and how many each has
std::vector<int> sources;         // the vertex each polygon takes a flat colour from
GLenum begun = 0;                 // the pair's primitive, as glBegin gave it
GLenum primitive = 0;             // what the pair is drawn as

Forced forcedState;
std::set<GLuint> withPicture;        // the textures given their level 0
std::map<GLuint, GLuint> webglNames; // each texture's WebGL name, by the program's

GLuint webgl(GLuint texture) {
  auto found = webglNames.find(texture);
  return found == webglNames.end() ? 0 : found->second;
}

void generateTextures(GLsizei count, GLuint *names) {
  for (GLsizei k = 0; k < count; ++k) {
    GLuint name = 1;
    while (webglNames.count(name))
      ++name;
    glGenTextures(1, &webglNames[name]);
    names[k] = name;
  }
}

// What WebGL has been given, so that only changes go to it.
struct Applied {
  bool known = false;
  std::map<GLenum, bool> enabled;
  GLenum depthFunc = 0, cullFace = 0, frontFace = 0, blendSource = 0, blendTarget = 0;
  record::Vector clearColour{};
  double clearDepth = -1;
  std::array<int, 4> viewport{};
  GLuint texture = 0;
  std::map<GLuint, std::map<GLenum, GLint>> parameters; // WebGL's defaults unless here
};
Applied applied;

// What the program asks for that this layer does not draw, said to the page once.
void note(const std::string &what) {
  static std::set<std::string> said;
  if (said.insert(what).second) demo_probe_note(what.c_str());
}

void capability(GLenum name, bool on) {
  if (applied.known && applied.enabled[name] == on) return;
  applied.enabled[name] = on;
  on ? glEnable(name) : glDisable(name);
}

// The switches, functions and viewport of the state, with the page's forced switches.
void syncState() {
  const record::State &s = record::state();
  bool depth = forcedState.depthOff ? false : forcedState.depthOn || s.on(GL_DEPTH_TEST);
  capability(GL_DEPTH_TEST, depth);
  capability(GL_CULL_FACE, forcedState.culling || s.on(GL_CULL_FACE));
  capability(GL_BLEND, s.on(GL_BLEND));
  capability(GL_SCISSOR_TEST, s.on(GL_SCISSOR_TEST));
  capability(GL_DITHER, s.on(GL_DITHER));
  for (const auto &[name, on] : s.enabled)
    if (on && name != GL_DEPTH_TEST && name != GL_CULL_FACE && name != GL_BLEND &&
        name != GL_SCISSOR_TEST && name != GL_DITHER && name != GL_TEXTURE_2D) {
      const char *known = record::enumName(record::Names::Capability, name);
      note(known ? known : "a capability of GL's");
    }
  if (s.textureMode != GL_MODULATE && s.textureMode != GL_REPLACE) {
    const char *mode = record::enumName(record::Names::TextureEnvironment, s.textureMode);
    note(std::string("the texture environment ") + (mode ? mode : "asked for") +
         ", drawn as GL_MODULATE");
  }
  if (!applied.known || applied.depthFunc != s.depthFunc)
    glDepthFunc(applied.depthFunc = s.depthFunc);
  if (!applied.known || applied.cullFace != s.cullFace)
    glCullFace(applied.cullFace = s.cullFace);
  if (!applied.known || applied.frontFace != s.frontFace)
    glFrontFace(applied.frontFace = s.frontFace);
  if (!applied.known || applied.blendSource != s.blendSource ||
      applied.blendTarget != s.blendTarget)
    glBlendFunc(applied.blendSource = s.blendSource, applied.blendTarget = s.blendTarget);
  if (!applied.known || applied.viewport != s.viewport) {
    applied.viewport = s.viewport;
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  }
  applied.known = true;
}

void bind(GLuint texture) {
  if (applied.texture != texture)
    glBindTexture(GL_TEXTURE_2D, webgl(applied.texture = texture));
}

GLint parameterOf(const record::Texture &texture, GLenum name) {
  auto found = texture.parameters.find(name);
  if (found != texture.parameters.end())
    return found->second == GL_CLAMP ? GL_CLAMP_TO_EDGE : found->second;
  return name == GL_TEXTURE_MIN_FILTER   ? GL_NEAREST_MIPMAP_LINEAR
         : name == GL_TEXTURE_MAG_FILTER ? GL_LINEAR
                                         : GL_REPEAT;
}

// The bound texture, if texturing is on and the texture is complete: its level 0 given,
// and a filter that wants no other level.
const record::Texture *texturing() {
  const record::State &s = record::state();
  auto found = s.textures.find(s.texture);
  if (!s.on(GL_TEXTURE_2D) || found == s.textures.end() || !withPicture.count(s.texture))
    return nullptr;
  GLint filter = forcedState.nearest ? GL_NEAREST
                                     : parameterOf(found->second, GL_TEXTURE_MIN_FILTER);
  return filter == GL_NEAREST || filter == GL_LINEAR ? &found->second : nullptr;
}

void syncTexture(const record::Texture &texture) {
  GLuint name = record::state().texture;
  bind(name);
  std::map<GLenum, GLint> &held = applied.parameters[name];
  for (GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                           GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
    bool filter =
        parameter == GL_TEXTURE_MIN_FILTER || parameter == GL_TEXTURE_MAG_FILTER;
    GLint value =
        forcedState.nearest && filter ? GL_NEAREST : parameterOf(texture, parameter);
    auto found = held.find(parameter);
    GLint now =
        found != held.end() ? found->second : parameterOf(record::Texture{}, parameter);
    if (now != value) glTexParameteri(GL_TEXTURE_2D, parameter, held[parameter] = value);
  }
}

// The pair's polygons (or lines, or points): the vertices of each, and the one whose
// colour flat shading gives it, as GL takes them for each primitive.
void polygons(GLenum mode, int count) {
  corners.clear(), sizes.clear(), sources.clear();
  auto polygon = [](std::initializer_list<int> vertices, int source) {
    corners.insert(corners.end(), vertices);
    sizes.push_back(int(vertices.size()));
    sources.push_back(source);
  };
  switch (mode) {
  case GL_POINTS:
    for (int k = 0; k < count; ++k)
      polygon({k}, k);
    break;
  case GL_LINES:
    for (int k = 0; k + 1 < count; k += 2)
      polygon({k, k + 1}, k + 1);
    break;
  case GL_LINE_STRIP:
  case GL_LINE_LOOP:
    for (int k = 0; k + 1 < count; ++k)
      polygon({k, k + 1}, k + 1);
    if (mode == GL_LINE_LOOP && count > 2) polygon({count - 1, 0}, 0);
    break;
  case GL_TRIANGLES:
    for (int k = 0; k + 2 < count; k += 3)
      polygon({k, k + 1, k + 2}, k + 2);
    break;
  case GL_TRIANGLE_STRIP:
    for (int k = 0; k + 2 < count; ++k)
      k % 2 ? polygon({k + 1, k, k + 2}, k + 2) : polygon({k, k + 1, k + 2}, k + 2);
    break;
  case GL_TRIANGLE_FAN:
    for (int k = 1; k + 1 < count; ++k)
      polygon({0, k, k + 1}, k + 1);
    break;
  case GL_QUADS:
    for (int k = 0; k + 3 < count; k += 4)
      polygon({k, k + 1, k + 2, k + 3}, k + 3);
    break;
  case GL_QUAD_STRIP:
    for (int k = 0; k + 3 < count; k += 2)
      polygon({k, k + 1, k + 3, k + 2}, k + 3);
    break;
  case GL_POLYGON:
    if (count >= 3) {
      corners.resize(size_t(count));
      for (int k = 0; k < count; ++k)
        corners[k] = k;
      sizes.push_back(count), sources.push_back(0);
    }
    break;
  default: break;
  }
}

bool isLines(GLenum mode) {
  return mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP;
}

// Whether culling leaves out the polygon of these vertices, by its winding on the screen.
bool culled(const int *vertices, const record::Matrix &transform) {
  const record::State &s = record::state();
  if (!(forcedState.culling || s.on(GL_CULL_FACE))) return false;
  double x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    const float *p = given[vertices[k]].position;
    record::Vector clip = record::transform(transform, {p[0], p[1], p[2], p[3]});
    x[k] = clip[0] / clip[3], y[k] = clip[1] / clip[3];
  }
  double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  bool front = s.frontFace == GL_CCW ? area > 0 : area < 0;
  return s.cullFace == GL_FRONT_AND_BACK || (s.cullFace == GL_BACK) != front;
}

// The pair's vertices as WebGL draws them: triangles, lines or points.
void expand(GLenum mode, const record::Matrix &transform) {
  const record::State &s = record::state();
  bool flat = forcedState.flat || s.shadeModel == GL_FLAT;
  GLenum fill = forcedState.wireframe ? GL_LINE : s.polygonMode;
  polygons(mode, int(given.size()));
  drawn.clear();
  bool lines = isLines(mode) || (mode != GL_POINTS && fill == GL_LINE);
  primitive = mode == GL_POINTS || fill == GL_POINT ? GL_POINTS
              : lines                               ? GL_LINES
                                                    : GL_TRIANGLES;
  auto add = [&](int vertex, int source) {
    drawn.push_back(given[vertex]);
    if (flat) std::memcpy(drawn.back().colour, given[source].colour, sizeof(float[4]));
  };
  size_t first = 0;
  for (size_t p = 0; p < sizes.size(); first += sizes[p], ++p) {
    const int *v = &corners[first];
    int n = sizes[p], source = sources[p];
    if (primitive == GL_POINTS) {
      for (int k = 0; k < n; ++k)
        add(v[k], v[k]);
    } else if (isLines(mode)) {
      add(v[0], source), add(v[1], source);
    } else if (primitive == GL_LINES) {
      if (n >= 3 && culled(v, transform)) continue;
      for (int k = 0; k < n; ++k)
        add(v[k], source), add(v[(k + 1) % n], source);
    } else if (n == 4) { // a quad, split from its first vertex, as Mesa does
      for (int k : {0, 1, 2, 0, 2, 3})
        add(v[k], source);
    } else {
      for (int k = 1; k + 1 < n; ++k)
        add(v[0], source), add(v[k], source), add(v[k + 1], source);
    }
  }
}

void matrixUniform(GLint location, const record::Matrix &m,
                   std::array<float, 16> &given) {
  std::array<float, 16> values;
  for (size_t k = 0; k < 16; ++k)
    values[k] = float(m[k]);
  if (values == given) return;
  given = values;
  glUniformMatrix4fv(location, 1, GL_FALSE, values.data());
}

// The buffer made, and the vertices' attributes read from it: done once.
void makeBuffer() {
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (GLuint attribute = 0; attribute < 3; ++attribute) {
    glEnableVertexAttribArray(attribute);
    // GL takes the offset into the buffer as a pointer
    glVertexAttribPointer(
        attribute, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
        reinterpret_cast<const void *>( // NOLINT(performance-no-int-to-ptr)
            attribute * sizeof(float[4])));
  }
}

// The pair's vertices at their place in the buffer, uploaded unless it holds them there.
size_t place() {
  size_t first = nextPlace, count = drawn.size();
  nextPlace += count;
  if (uploaded.size() >= nextPlace &&
      std::memcmp(&uploaded[first], drawn.data(), count * sizeof(Vertex)) == 0)
    return first;
  if (uploaded.size() < nextPlace) uploaded.resize(nextPlace);
  std::copy(drawn.begin(), drawn.end(), uploaded.begin() + long(first));
  if (room < nextPlace) { // a larger buffer, with the frame's pairs so far
    room = 2 * nextPlace;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(room * sizeof(Vertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(nextPlace * sizeof(Vertex)),
                    uploaded.data());
  } else {
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(first * sizeof(Vertex)),
                    GLsizeiptr(count * sizeof(Vertex)), drawn.data());
  }
  return first;
}

void draw() {
  const record::State &s = record::state();
  record::Matrix transform = record::multiply(s.top(GL_PROJECTION), s.top(GL_MODELVIEW));
  expand(begun, transform);
  if (drawn.empty()) return;
  if (!plain.id)
    plain = linked(plainShader), textured = linked(texturedShader), used = nullptr;
  if (!buffer) makeBuffer();
  syncState();
  const record::Texture *texture = texturing();
  if (texture) syncTexture(*texture);
  Program &program = texture ? textured : plain;
  if (used != &program) glUseProgram(program.id), used = &program;
  matrixUniform(program.transform, transform, program.transformGiven);
  matrixUniform(program.textureMatrix, s.top(GL_TEXTURE), program.textureMatrixGiven);
  float replace = s.textureMode == GL_REPLACE ? 1 : 0;
  if (texture && program.replaceGiven != replace)
    glUniform1f(program.replace, program.replaceGiven = replace);
  size_t first = place();
  glDrawArrays(primitive, GLint(first), GLsizei(drawn.size()));
}

void vertex(const record::Call &call, int count) {
  const record::State &s = record::state();
  const auto &a = call.arguments;
  Vertex v = {{float(a[0]), float(a[1]), count > 2 ? float(a[2]) : 0,
               count > 3 ? float(a[3]) : 1},
              {},
              {}};
  for (int k = 0; k < 4; ++k)
    v.colour[k] = float(s.colour[k]), v.texcoord[k] = float(s.texcoord[k]);
  given.push_back(v);
}

void clear(GLbitfield mask) {
  const record::State &s = record::state();
  syncState();
  if (applied.clearColour != s.clearColour) {
    applied.clearColour = s.clearColour;
    glClearColor(float(s.clearColour[0]), float(s.clearColour[1]),
                 float(s.clearColour[2]), float(s.clearColour[3]));
  }
  if (applied.clearDepth != s.clearDepth)
    glClearDepthf(float(applied.clearDepth = s.clearDepth));
  glClear(mask);
}

} // namespace

Forced &forced() {
  return forcedState;
}

void restartFrame() {
  nextPlace = 0;
  given.clear();
}

double carryOut(const record::Call &call) {
  const auto &a = call.arguments;
  using C = record::Command;
  switch (call.command) {
  case C::glBegin: given.clear(), begun = GLenum(a[0]); break;
  case C::glEnd: draw(), given.clear(); break;
  case C::glVertex2f:
  case C::glVertex2d:
  case C::glVertex2i: vertex(call, 2); break;
  case C::glVertex3f:
  case C::glVertex3d:
  case C::glVertex3i: vertex(call, 3); break;
  case C::glVertex4f:
  case C::glVertex4d: vertex(call, 4); break;
  case C::glClear: clear(GLbitfield(a[0])); break;
  case C::glGenTextures:
    generateTextures(GLsizei(a[0]), static_cast<GLuint *>(const_cast<void *>(call.data)));
    break;
  case C::glDeleteTextures:
    for (int k = 0; k < int(a[0]) && k < 15; ++k) {
      auto name = GLuint(a[1 + k]);
      GLuint own = webgl(name);
      if (own == 0) continue;
      glDeleteTextures(1, &own);
      webglNames.erase(name), withPicture.erase(name), applied.parameters.erase(name);
      if (applied.texture == name) applied.texture = 0;
    }
    break;
  case C::glBindTexture: bind(GLuint(a[1])); break;
  case C::glTexImage2D:
    bind(record::state().texture);
    demoTexImage2D(GLenum(a[0]), GLint(a[1]), GLint(a[2]), GLsizei(a[3]), GLsizei(a[4]),
                   GLint(a[5]), GLenum(a[6]), GLenum(a[7]), call.data);
    if (a[1] == 0) withPicture.insert(record::state().texture);
    break;
  case C::glPixelStorei: glPixelStorei(GLenum(a[0]), GLint(a[1])); break;
  case C::glLineWidth: glLineWidth(float(a[0])); break;
  case C::glFlush: break; // the browser flushes once the animation frame ends
  case C::glFinish: glFinish(); break;
  case C::glGetError: return glGetError();
  case C::glGetIntegerv: {
    auto *data = static_cast<GLint *>(const_cast<void *>(call.data));
    const record::State &s = record::state();
    if (GLenum(a[0]) == GL_VIEWPORT)
      std::copy(s.viewport.begin(), s.viewport.end(), data);
    else if (GLenum(a[0]) == GL_MATRIX_MODE)
      *data = GLint(s.matrixMode);
    else if (GLenum(a[0]) == GL_TEXTURE_BINDING_2D)
      *data = GLint(s.texture);
    else
      glGetIntegerv(GLenum(a[0]), data);
    break;
  }
  case C::SDL_GL_SwapBuffers: SDL_GL_SwapBuffers(), restartFrame(); break;
  default: break; // the matrices and the rest of the state: the recorder's
  }
  return 0;
}

} // namespace demo
