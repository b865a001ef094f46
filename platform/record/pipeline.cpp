// SPDX-License-Identifier: MIT
// The pipeline's state as the calls followed leave it, the matrices' arithmetic, each
// vertex's way to the window, and the frames recorded.
#include "record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace record {

namespace {

// Calls enter through follow(), which opens a frame on the first call after a buffer swap, applies
// the call to the one shared state and, while recording, stores it with the matrix or vertex way
// it gives. The order matters: a frame's start state is copied before its first call is applied,
// and matrices and vertex ways are read after. The swap closes the frame and hands it to the hook.
// The state also keeps the calls behind its values, which origins() lists in order. The matrix
// helpers can be used apart from that state.
State current;
// A frame is built in the first and moved to the second when it ends, so readers of the kept one
// don't see a half-filled frame.
Frame recordingFrame, kept;
bool keptWhole = false, every = false, next = false, begun = false, recordingNow = false;
int ended = 0;
void (*recordedHook)(const Frame &) = nullptr;
Site (*resolver)(const void *) = nullptr;
constexpr size_t longestRecipe = 64; // calls kept to work a matrix out again

// Modes other than projection and texture fall to stack 0, so the result is a valid index into the
// three stacks.
int stackOf(GLenum mode) {
  return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0;
}

double clamped(double value) {
  return value < 0 ? 0 : value > 1 ? 1 : value;
}

// A vector of length zero comes back unchanged, which avoids a division by zero. (3, 0, 4) has
// length 5 and becomes (0.6, 0, 0.8).
Vector normalised(Vector v) {
  double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0)
    for (int k = 0; k < 3; ++k)
      v[k] /= length;
  return v;
}

Vector cross(const Vector &a, const Vector &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0],
          0};
}

// Decides which calls reach followMatrix(), so a new matrix call has to be listed here as well as
// in factor(). glMatrixMode is not among them: it selects a stack but alters no matrix.
bool changesMatrix(Command command) {
  using C = Command;
  switch (command) {
  case C::glLoadIdentity:
  case C::glLoadMatrixf:
  case C::glLoadMatrixd:
  case C::glMultMatrixf:
  case C::glMultMatrixd:
  case C::glTranslatef:
  case C::glTranslated:
  case C::glScalef:
  case C::glScaled:
  case C::glRotatef:
  case C::glRotated:
  case C::glPushMatrix:
  case C::glPopMatrix:
  case C::glOrtho:
  case C::glFrustum:
  case C::gluPerspective:
  case C::gluOrtho2D:
  case C::gluLookAt: return true;
  default: return false;
  }
}

// The matrix calls: each changes the top of the current mode's stack (unless switched
// off), whose calls as made are kept.
void followMatrix(State &s, const Passed &call) {
  const Call &done = call.done;
  bool on = call.on;
  std::vector<Level> &stack = s.stacks[stackOf(s.matrixMode)];
  Level &top = stack.back();
  switch (done.command) {
  case Command::glLoadIdentity: top = Level{on ? identity() : top.matrix, {call}}; return;
  case Command::glLoadMatrixf:
  case Command::glLoadMatrixd: {
    Matrix m = top.matrix;
    if (on) std::copy(done.arguments.begin(), done.arguments.end(), m.begin());
    // A load makes the calls before it irrelevant to the matrix, so the list starts again with
    // this one.
    top = Level{m, {call}};
    return;
  }
  case Command::glPushMatrix:
    // The copy takes the list of calls along with the matrix, so a later pop brings back both.
    // Growing the vector can leave `top` dangling, hence the return straight after. At 32 levels a
    // push changes nothing.
    if (on && stack.size() < 32) stack.push_back(top);
    return;
  case Command::glPopMatrix:
    // The last level stays, because the rest of the code calls back() on the stacks without
    // checking for an empty one.
    if (on && stack.size() > 1) stack.pop_back();
    return;
  default:
    // The new factor goes on the right, so it acts on a vertex before the earlier ones do. A call
    // that is switched off skips this but still joins the list, with its `on` false.
    if (on) top.matrix = multiply(top.matrix, factor(done));
    top.calls.push_back(call);
    // The 65th entry triggers this. The matrix already includes the newest call, so a single load
    // of it stands for the whole list, which keeps long runs without a load from growing it, and
    // each push's copy of it, without limit.
    if (top.calls.size() > longestRecipe) { // the earlier calls as the matrix they made
      Passed folded;
      folded.made.command = Command::glLoadMatrixd;
      std::copy(top.matrix.begin(), top.matrix.end(), folded.made.arguments.begin());
      folded.done = folded.made;
      top.calls = {folded};
    }
  }
}

// The part of the state a call sets, by its name in the report, for the calls that set
// one; nullptr for the others.
const char *partSetBy(const Call &call) {
  using C = Command;
  switch (call.command) {
  case C::glColor3f:
  case C::glColor4f:
  case C::glColor3d:
  case C::glColor4d:
  case C::glColor3ub:
  case C::glColor4ub: return "colour";
  case C::glTexCoord2f:
  case C::glTexCoord2d: return "texture coordinate";
  case C::glClearColor: return "clear colour";
  case C::glClearDepth: return "clear depth";
  // Both calls give the same key for a capability, so the later one replaces the earlier as its
  // origin.
  case C::glEnable:
  case C::glDisable: {
    const char *name = enumName(Names::Capability, GLenum(call.arguments[0]));
    return name ? name : "another capability";
  }
  case C::glDepthFunc: return "depth function";
  case C::glShadeModel: return "shading";
  case C::glCullFace: return "culled faces";
  case C::glFrontFace: return "front faces";
  case C::glPolygonMode: return "polygon mode";
  case C::glBlendFunc: return "blending";
  case C::glTexEnvi: return "texture environment";
  case C::glViewport: return "viewport";
  case C::glMatrixMode: return "matrix mode";
  case C::glBindTexture: return "texture";
  default: return nullptr;
  }
}

// The values a call carried out sets.
void setValues(State &s, const Call &done) {
  const auto &a = done.arguments;
  using C = Command;
  // Reached only for calls that are on, with the arguments as carried out. Matrix calls fall to
  // the default, since followMatrix() deals with them.
  switch (done.command) {
  case C::glBegin: s.begun = GLenum(a[0]); break;
  case C::glEnd: s.begun = 0; break;
  case C::glColor3f:
  case C::glColor3d: s.colour = {a[0], a[1], a[2], 1}; break;
  case C::glColor4f:
  case C::glColor4d: s.colour = {a[0], a[1], a[2], a[3]}; break;
  // Bytes are brought to the 0 to 1 range of the other colour calls: 255 becomes 1 and 51 becomes
  // 0.2.
  case C::glColor3ub: s.colour = {a[0] / 255, a[1] / 255, a[2] / 255, 1}; break;
  case C::glColor4ub: s.colour = {a[0] / 255, a[1] / 255, a[2] / 255, a[3] / 255}; break;
  case C::glTexCoord2f:
  case C::glTexCoord2d: s.texcoord = {a[0], a[1], 0, 1}; break;
  case C::glClearColor:
    s.clearColour = {clamped(a[0]), clamped(a[1]), clamped(a[2]), clamped(a[3])};
    break;
  case C::glClearDepth: s.clearDepth = clamped(a[0]); break;
  case C::glEnable:
  case C::glDisable: s.enabled[GLenum(a[0])] = done.command == C::glEnable; break;
  case C::glDepthFunc: s.depthFunc = GLenum(a[0]); break;
  case C::glShadeModel: s.shadeModel = GLenum(a[0]); break;
  case C::glCullFace: s.cullFace = GLenum(a[0]); break;
  case C::glFrontFace: s.frontFace = GLenum(a[0]); break;
  case C::glPolygonMode: s.polygonMode = GLenum(a[1]); break;
  case C::glBlendFunc: s.blendSource = GLenum(a[0]), s.blendTarget = GLenum(a[1]); break;
  case C::glTexEnvi:
    if (GLenum(a[1]) == GL_TEXTURE_ENV_MODE) s.textureMode = GLenum(a[2]);
    break;
  case C::glViewport:
    // The flag stops setWindow() from replacing the program's viewport when the window's size
    // changes.
    s.viewport = {int(a[0]), int(a[1]), int(a[2]), int(a[3])}, s.viewportSet = true;
    break;
  case C::glMatrixMode: s.matrixMode = GLenum(a[0]); break;
  case C::glGenTextures:
    // The count fills the first of the 16 arguments, which leaves room for 15 names. Indexing the
    // map is enough to create an entry.
    for (int k = 0; k < int(a[0]) && k < 15; ++k)
      s.textures[GLuint(a[1 + k])];
    break;
  case C::glDeleteTextures:
    for (int k = 0; k < int(a[0]) && k < 15; ++k)
      s.textures.erase(GLuint(a[1 + k]));
    break;
  // Binding a name that has no entry yet creates one, with no parameters set.
  case C::glBindTexture: s.texture = GLuint(a[1]), s.textures[s.texture]; break;
  case C::glTexParameteri:
    s.textures[s.texture].parameters[GLenum(a[1])] = GLint(a[2]);
    break;
  default: break;
  }
}

bool isVertex(Command command) {
  using C = Command;
  switch (command) {
  case C::glVertex2f:
  case C::glVertex3f:
  case C::glVertex4f:
  case C::glVertex2d:
  case C::glVertex3d:
  case C::glVertex4d:
  case C::glVertex2i:
  case C::glVertex3i: return true;
  default: return false;
  }
}

// Fills in what the shorter forms leave out, going by the call's parameter count: glVertex2f(3, 4)
// gives (3, 4, 0, 1).
Vector objectOf(const Call &call) {
  const auto &a = call.arguments;
  size_t count = parametersOf(call.command).size();
  return {a[0], a[1], count > 2 ? a[2] : 0, count > 3 ? a[3] : 1};
}

// Must run before the frame's first call is applied, or the start state would already contain that
// call's effect. A request from recordNext() is used up here, so one made in the middle of a frame
// takes effect at the next.
void beginFrame() {
  begun = true;
  recordingNow = next || every;
  next = false;
  if (!recordingNow) return;
  recordingFrame.number = ended + 1;
  recordingFrame.start = current;
  recordingFrame.calls.clear();
  recordingFrame.vertices.clear();
}

// Frames that were not recorded are counted too, so a recorded frame's number is its place among
// all frames. Recording is switched off before the hook runs, and the swap exchanges the frames'
// contents instead of copying the calls and vertices.
void endFrame() {
  ++ended;
  begun = false;
  if (!recordingNow) return;
  recordingNow = false;
  std::swap(kept, recordingFrame);
  keptWhole = true;
  if (recordedHook) recordedHook(kept);
}

} // namespace

State::State() {
  // Each stack begins with one identity level, which top() and followMatrix() rely on.
  for (auto &stack : stacks)
    stack = {Level{}};
}

const Matrix &State::top(GLenum mode) const {
  return stacks[stackOf(mode)].back().matrix;
}

bool State::on(GLenum capability) const {
  auto found = enabled.find(capability);
  // A capability never set reads as off, except dithering, which GL starts with on.
  return found == enabled.end() ? capability == GL_DITHER : found->second;
}

Matrix identity() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Gives a times b, so b acts first: with a translation by 2 as a and a scale by 3 as b, x = 1 goes
// to 3 and then to 5.
Matrix multiply(const Matrix &a, const Matrix &b) {
  Matrix m{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k)
        m[4 * column + row] += a[4 * k + row] * b[4 * column + k];
  return m;
}

Vector transform(const Matrix &m, const Vector &v) {
  Vector r{};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k)
      r[row] += m[4 * k + row] * v[k];
  return r;
}

Matrix factor(const Call &call) {
  const auto &a = call.arguments;
  // Starting from the identity lets a case set only the entries that differ, and lets one with
  // unusable arguments break out and leave the current matrix as it was.
  Matrix m = identity();
  using C = Command;
  switch (call.command) {
  case C::glMultMatrixf:
  case C::glMultMatrixd: std::copy(a.begin(), a.end(), m.begin()); break;
  case C::glTranslatef:
  case C::glTranslated: m[12] = a[0], m[13] = a[1], m[14] = a[2]; break;
  case C::glScalef:
  case C::glScaled: m[0] = a[0], m[5] = a[1], m[10] = a[2]; break;
  case C::glRotatef:
  case C::glRotated: {
    // The formula below needs an axis of length 1. For 90 degrees about z, c is 0 and s is 1, so
    // m[1] is 1 and m[4] is -1: the x axis turns onto the y axis.
    Vector axis = normalised({a[1], a[2], a[3], 0});
    double radians = a[0] * pi / 180, c = std::cos(radians), s = std::sin(radians);
    double x = axis[0], y = axis[1], z = axis[2];
    m = {x * x * (1 - c) + c,
         y * x * (1 - c) + z * s,
         x * z * (1 - c) - y * s,
         0,
         x * y * (1 - c) - z * s,
         y * y * (1 - c) + c,
         y * z * (1 - c) + x * s,
         0,
         x * z * (1 - c) + y * s,
         y * z * (1 - c) - x * s,
         z * z * (1 - c) + c,
         0,
         0,
         0,
         0,
         1};
    break;
  }
  case C::glOrtho:
  case C::gluOrtho2D: {
    double l = a[0], r = a[1], b = a[2], t = a[3];
    // gluOrtho2D is glOrtho with planes at -1 and 1. With l = 0 and r = 640, m[0] is 1/320 and
    // m[12] is -1, so x = 0 lands on -1 and x = 640 on 1.
    double n = call.command == C::glOrtho ? a[4] : -1,
           f = call.command == C::glOrtho ? a[5] : 1;
    if (r == l || t == b || f == n) break;
    m[0] = 2 / (r - l), m[5] = 2 / (t - b), m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l), m[13] = -(t + b) / (t - b), m[14] = -(f + n) / (f - n);
    break;
  }
  case C::glFrustum: {
    double l = a[0], r = a[1], b = a[2], t = a[3], n = a[4], f = a[5];
    if (r == l || t == b || f == n) break;
    // The -1 makes clip w the distance in front of the eye. With n = 1 and f = 3, m[10] is -2 and
    // m[14] is -3: eye z = -1 gives -1/1 = -1, and z = -3 gives 3/3 = 1.
    m = {2 * n / (r - l),
         0,
         0,
         0,
         0,
         2 * n / (t - b),
         0,
         0,
         (r + l) / (r - l),
         (t + b) / (t - b),
         -(f + n) / (f - n),
         -1,
         0,
         0,
         -2 * f * n / (f - n),
         0};
    break;
  }
  case C::gluPerspective: { // as GLU works it out, and leaves the matrix when it cannot
    double radians = a[0] / 2 * pi / 180, depth = a[3] - a[2];
    double sine = std::sin(radians);
    if (depth == 0 || sine == 0 || a[1] == 0) break;
    // Only half the angle counts, from the axis to the edge. A field of 90 degrees gives a
    // cotangent of 1, and an aspect of 2 then makes m[0] 0.5.
    double cotangent = std::cos(radians) / sine;
    m[0] = cotangent / a[1], m[5] = cotangent;
    m[10] = -(a[3] + a[2]) / depth, m[11] = -1;
    m[14] = -2 * a[2] * a[3] / depth, m[15] = 0;
    break;
  }
  case C::gluLookAt: {
    Vector forward = normalised({a[3] - a[0], a[4] - a[1], a[5] - a[2], 0});
    // The up vector given need not be at right angles to the view, so this product can be shorter
    // than 1 and is normalised. The next one, of two perpendicular unit vectors, needs no such
    // step.
    Vector side = normalised(cross(forward, {a[6], a[7], a[8], 0}));
    Vector up = cross(side, forward);
    Matrix rows = identity();
    for (size_t k = 0; k < 3; ++k)
      rows[4 * k] = side[k], rows[4 * k + 1] = up[k], rows[4 * k + 2] = -forward[k];
    Matrix moved = identity();
    moved[12] = -a[0], moved[13] = -a[1], moved[14] = -a[2];
    // The move stands on the right, so the eye is brought to the origin before the axes are
    // turned. The view direction ends up along -z.
    m = multiply(rows, moved);
    break;
  }
  default: break;
  }
  return m;
}

bool perspectiveOf(const Matrix &m, Perspective &perspective) {
  // The entries that are zero in a centred perspective. Indexes 8 and 9 are among them, so an
  // off-centre frustum is turned down.
  const int zeros[] = {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15};
  if (std::any_of(std::begin(zeros), std::end(zeros), [&](int k) { return m[k] != 0; }))
    return false;
  if (m[11] != -1 || m[0] == 0 || m[5] == 0 || m[10] == 1 || m[10] == -1) return false;
  // Undoes the gluPerspective case of factor(). With m[10] = -2 and m[14] = -3, near is -3/-3 = 1
  // and far is -3/-1 = 3. The test above keeps each divisor from being zero.
  perspective = {2 * std::atan(1 / m[5]) * 180 / pi, m[5] / m[0], m[14] / (m[10] - 1),
                 m[14] / (m[10] + 1)};
  return true;
}

std::string words(const Matrix &m) {
  auto number = [](double value) {
    char text[32];
    // Tiny remainders of rounding, such as the cosine of 90 degrees, are shown as 0, and so is a
    // negative zero.
    snprintf(text, sizeof text, "%.4g", std::fabs(value) < 5e-13 ? 0.0 : value);
    std::string s = text;
    if (s[0] == '-') s = "\u2212" + s.substr(1);
    return s;
  };
  auto triple = [&](double x, double y, double z) {
    return "(" + number(x) + ", " + number(y) + ", " + number(z) + ")";
  };
  auto zero = [&](std::initializer_list<int> indexes) {
    return std::all_of(indexes.begin(), indexes.end(), [&](int k) { return m[k] == 0; });
  };
  if (zero({1, 2, 3, 4, 6, 7, 8, 9, 11}) && m[15] == 1) {
    bool scaled = m[0] != 1 || m[5] != 1 || m[10] != 1;
    bool moved = m[12] != 0 || m[13] != 0 || m[14] != 0;
    if (!scaled && !moved) return "the identity";
    std::string scale = "a scale by " + triple(m[0], m[5], m[10]);
    std::string move = "a translation by " + triple(m[12], m[13], m[14]);
    if (!moved) return scale;
    if (!scaled) return move;
    // The scale is named first because it acts on a vertex first: the translation in m[12] to
    // m[14] is not scaled.
    return scale + ", then " + move;
  }
  Perspective p{};
  if (perspectiveOf(m, p))
    return "a perspective of " + number(p.fovy) + "\u00b0, aspect " + number(p.aspect) +
           ", near " + number(p.near) + ", far " + number(p.far);
  return "";
}

State &state() {
  return current;
}

void apply(const Call &made, const Call &done, bool on) {
  // Origins are filed under the call as made, even when it is off, so a call left out can still be
  // listed. Values come from the call as carried out, and only when it is on.
  Passed call{made, done, on};
  if (const char *part = partSetBy(made)) current.origins[part] = call;
  if (made.command == Command::glTexParameteri)
    current.textures[current.texture].origins[GLenum(made.arguments[1])] = call;
  if (changesMatrix(made.command)) followMatrix(current, call);
  if (on) setValues(current, done);
}

std::vector<Origin> origins(const State &s) {
  std::vector<Origin> all;
  for (const auto &[part, call] : s.origins)
    all.push_back({part, call});
  const char *const matrices[] = {"model-view matrix", "projection matrix",
                                  "texture matrix"};
  const GLenum modes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
  for (int stack = 0; stack < 3; ++stack) {
    // Only the top level of each stack is listed. A level below it keeps its own calls until a pop
    // uncovers it.
    const std::vector<Passed> &calls = s.stacks[stack].back().calls;
    std::transform(calls.begin(), calls.end(), std::back_inserter(all),
                   [&](const Passed &call) {
                     return Origin{matrices[stack], call, modes[stack]};
                   });
  }
  for (const auto &[name, texture] : s.textures)
    for (const auto &[parameter, call] : texture.origins) {
      const char *pname = enumName(Names::TextureParameter, parameter);
      std::string sets = "texture " + std::to_string(name) + " " + (pname ? pname : "?");
      all.push_back({sets, call, 0, name});
    }
  // The calls were gathered part by part, and their numbers put them back in the order made. Those
  // with equal numbers stay as gathered.
  std::stable_sort(all.begin(), all.end(), [](const Origin &a, const Origin &b) {
    return a.call.made.number < b.call.made.number;
  });
  return all;
}

void follow(const Call &program, const Call &done, bool on) {
  static long followed = 0;
  Call made = program;
  // Replaces whatever number the caller gave, so numbers rise across frames and origins() can sort
  // by them.
  made.number = followed++;
  if (!begun) beginFrame();
  Recorded *entry = nullptr;
  if (recordingNow) {
    recordingFrame.calls.push_back({{made, done, on}});
    // The pointer holds because nothing is added to the list again before this call is dealt with.
    entry = &recordingFrame.calls.back();
  }
  apply(made, done, on);
  if (on) {
    if (entry && changesMatrix(done.command)) {
      entry->changesMatrix = true;
      // Read after apply(), so a pop records the matrix it uncovered.
      entry->matrix = current.top(current.matrixMode);
    }
    if (entry && isVertex(done.command)) {
      // The index is the vertex count before the vertex is added, so the first gets 0. Calls that
      // give no vertex keep -1.
      entry->vertex = int(recordingFrame.vertices.size());
      recordingFrame.vertices.push_back(way(objectOf(done)));
    }
  }
  // Comes last, so the swap is itself part of the frame it ends and `entry` is no longer needed
  // when the frames trade places.
  if (done.command == Command::SDL_GL_SwapBuffers) endFrame();
}

void setWindow(int width, int height) {
  current.window = {width, height};
  if (!current.viewportSet) current.viewport = {0, 0, width, height};
}

Way way(const Vector &object) {
  Way w;
  w.object = object;
  w.eye = transform(current.top(GL_MODELVIEW), object);
  w.clip = transform(current.top(GL_PROJECTION), w.eye);
  double inverse = 1 / w.clip[3];
  w.ndc = {w.clip[0] * inverse, w.clip[1] * inverse, w.clip[2] * inverse, 1};
  const std::array<int, 4> v = current.viewport;
  // Maps -1 to 1 onto the viewport. With one of 800 by 600 at the origin and a window of the same
  // height, ndc y = 0.5 gives 1.5 * 600 / 2 = 450 from the bottom, so 150 from the top.
  w.glY = v[1] + (w.ndc[1] + 1) * v[3] / 2;
  w.window = {v[0] + (w.ndc[0] + 1) * v[2] / 2, current.window[1] - w.glY,
              (w.ndc[2] + 1) / 2, 1};
  w.colour = current.colour;
  w.texcoord = current.texcoord;
  return w;
}

void recordEvery(bool on) {
  every = on;
}

void recordNext() {
  next = true;
}

bool recording() {
  return recordingNow;
}

int framesEnded() {
  return ended;
}

// The pointer stays the same from one recorded frame to the next, but what it points at is
// replaced when another ends. It is nullptr until the first has ended.
const Frame *lastRecorded() {
  return keptWhole ? &kept : nullptr;
}

// There is one hook: a new one replaces the last, and nullptr turns it off.
void onRecorded(void (*recorded)(const Frame &frame)) {
  recordedHook = recorded;
}

void setResolver(Site (*lookUp)(const void *address)) {
  resolver = lookUp;
}

Site resolve(const Site &site) {
  // A site that already has its file needs no lookup, and without an address or a resolver none is
  // possible.
  if (site.file || !site.address || !resolver) return site;
  // Each address is looked up once and its answer kept, even one without a file. Setting another
  // resolver later doesn't change the answers already held.
  static std::map<const void *, Site> known;
  auto found = known.find(site.address);
  if (found == known.end())
    found = known.emplace(site.address, resolver(site.address)).first;
  return found->second;
}

} // namespace record
