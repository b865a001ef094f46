// SPDX-License-Identifier: MIT
// Loaded with LD_PRELOAD into a desktop demo by ./run.sh --probe (tools/probe/):
// stands between the program and GL, GLU and SDL's buffer swap, passes every call on,
// and lets the frame recorder follow the calls that the program's own code makes (their
// return address lies in the program), whose file and line it looks up in the program's
// debug information with libdw. Set by the environment:
//   DEMO_PROBE_FRAME=<n>      the frame to record, counted from 1;
//   DEMO_PROBE_REPORT=<file>  where its report goes, as JSON, once it has ended;
//   DEMO_PROBE_KEYS=<events>  key events given to the program's queue at the start of
//                               the frames named: "<frame>:down:<key>" or
//                               "<frame>:up:<key>", split by commas; the keys by SDL's
//                               names (SDL_GetKeyName), in any case.
#include "record.h"

#include <GL/glu.h>
#include <SDL.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <sstream>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// where the program's own code lies in memory
std::vector<std::pair<uintptr_t, uintptr_t>> programCode() {
  // Collects one half-open range for each loadable segment, data as well as code; return addresses
  // only ever fall in the code, so the others do no harm.
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        // The callback is handed to a C function and so can capture nothing; the vector travels
        // through the data pointer instead.
        auto &found = *static_cast<std::vector<std::pair<uintptr_t, uintptr_t>> *>(data);
        for (int k = 0; k < info->dlpi_phnum; ++k)
          if (info->dlpi_phdr[k].p_type == PT_LOAD) {
            // dlpi_addr is the distance by which the object was moved when loaded. It is zero for
            // a program linked at a fixed address; for a position-independent one, 0x555555554000
            // plus a segment's 0x1000 gives 0x555555555000.
            uintptr_t start = info->dlpi_addr + info->dlpi_phdr[k].p_vaddr;
            found.emplace_back(start, start + info->dlpi_phdr[k].p_memsz);
          }
        return 1; // the first object is the program itself
      },
      &ranges);
  return ranges;
}

// Decides whether a call is recorded. Calls that a library makes, such as GLU's own calls to GL,
// return into that library, lie outside the ranges and are passed on without a record.
bool fromProgram(const void *address) {
  // Worked out once, on the first call: the program's segments stay where they are for the life of
  // the process.
  static const auto ranges = programCode();
  auto at = reinterpret_cast<uintptr_t>(address);
  return std::any_of(ranges.begin(), ranges.end(), [at](const auto &range) {
    return at >= range.first && at < range.second;
  });
}

// The file and line of the call that returns to `address`, from the debug information.
record::Site lookUp(const void *address) {
  // One libdwfl session serves all lookups, since opening it means reading the process's memory
  // map. It is left open on purpose of use: the file names put into a Site belong to it and would
  // dangle if it were ended.
  static Dwfl *dwfl = [] {
    static char *debuginfoPath = nullptr;
    // Static because the session keeps a pointer to it. The null entry is the callback for section
    // addresses, which only relocatable objects need; a null debuginfoPath selects the library's
    // standard search path.
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, &debuginfoPath};
    Dwfl *opened = dwfl_begin(&callbacks);
    if (opened) {
      // Reports the modules mapped at this moment, and report_end must follow before addresses can
      // be looked up. A library loaded later is not known here, but the recorded addresses lie in
      // the program itself.
      dwfl_linux_proc_report(opened, getpid());
      dwfl_report_end(opened, nullptr, nullptr);
    }
    return opened;
  }();
  record::Site site{nullptr, 0, address};
  // The return address is that of the instruction after the call, which may already belong to the
  // next source line; one byte less falls within the call instruction.
  Dwarf_Addr call = reinterpret_cast<uintptr_t>(address) - 1; // inside the call itself
  Dwfl_Module *module = dwfl ? dwfl_addrmodule(dwfl, call) : nullptr;
  Dwfl_Line *line = module ? dwfl_module_getsrc(module, call) : nullptr;
  if (line)
    site.file = dwfl_lineinfo(line, nullptr, &site.line, nullptr, nullptr, nullptr);
  return site;
}

// Gives 0 when the variable is unset or does not start with a number. Frames count from 1, so 0
// matches none and nothing is recorded.
int wantedFrame() {
  const char *frame = getenv("DEMO_PROBE_FRAME");
  return frame ? int(strtol(frame, nullptr, 10)) : 0;
}

void writeReport(const record::Frame &frame) {
  const char *path = getenv("DEMO_PROBE_REPORT");
  if (!path || frame.number != wantedFrame()) return;
  // The text is written beside its destination and renamed once it is closed. Both names share a
  // directory and so a file system, where rename replaces the target in one step; a process
  // waiting for the report cannot read half of it.
  std::string part = std::string(path) + ".part"; // whole or not there at all
  if (FILE *file = fopen(part.c_str(), "w")) {
    std::string text = record::report(frame);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    rename(part.c_str(), path);
  }
}

// Set up before the program's first call.
[[maybe_unused]] const bool started = [] {
  // Runs while the dynamic linker initialises this library, before main. The resolver and the
  // report callback must be in place before any frame is recorded.
  record::setResolver(lookUp);
  record::onRecorded(writeReport);
  // The other frames are armed by the swap that ends the one before; no swap comes before frame 1,
  // so it is armed here.
  if (wantedFrame() == 1) record::recordNext();
  return true;
}();

// Passes a call on to the next library's function of the same name, then has the
// recorder follow it if the program made it.
template <record::Command command, class Function> struct Interposed;
// Splits a function type into its result and parameters, so one body serves all the signatures.
// Since the type comes from decltype of the header's declaration, the arguments that a wrapper
// passes are checked against it.
template <record::Command command, class Result, class... Parameters>
struct Interposed<command, Result(Parameters...)> {
  // The caller's return address comes in as an argument because it has to be taken in the exported
  // function; taken here, it could point into this library.
  static Result pass(const void *from, Parameters... arguments) {
    using Real = Result (*)(Parameters...);
    // Each command has its own instantiation and so its own static pointer, looked up once.
    // RTLD_NEXT searches the libraries after this one; a plain lookup would find the wrapper
    // again, and it would call itself without end.
    static const auto real =
        reinterpret_cast<Real>(dlsym(RTLD_NEXT, record::nameOf(command)));
    // Called after the real function, so what GL writes through pointer arguments, such as the
    // names from glGenTextures, is already there. The Site holds only the address, with no file or
    // line; lookUp, registered as the resolver, can supply them.
    auto followed = [&] {
      if (!fromProgram(from)) return;
      record::Call call = record::callOf(command, {nullptr, 0, from}, arguments...);
      record::results(call);
      record::follow(call);
    };
    // A void result cannot be held in a variable, so the two cases need separate branches; the one
    // that does not apply is not compiled.
    if constexpr (std::is_void_v<Result>) {
      real(arguments...);
      followed();
    } else {
      // Held back until the call has been followed, then returned unchanged.
      Result result = real(arguments...);
      followed();
      return result;
    }
  }
};

} // namespace

// A macro and not a function, so that __builtin_return_address(0) is evaluated in the exported
// function and gives the place in its caller.
#define PASS(name, ...)                                                                  \
  return Interposed<record::Command::name, decltype(::name)>::pass(                      \
      __builtin_return_address(0), __VA_ARGS__)
// A separate form for calls without arguments, where PASS would leave a comma with nothing behind
// it.
#define PASS0(name)                                                                      \
  return Interposed<record::Command::name, decltype(::name)>::pass(                      \
      __builtin_return_address(0))

extern "C" {
// The dynamic linker binds the program's calls to these functions by their plain names, which is
// why they stand in an extern "C" block. A new command needs a wrapper here, an entry in
// RECORD_COMMANDS and a case in parametersFor; without the wrapper its calls go straight to GL.
void glBegin(GLenum mode) {
  PASS(glBegin, mode);
}
void glEnd() {
  PASS0(glEnd);
}
void glVertex2f(GLfloat x, GLfloat y) {
  PASS(glVertex2f, x, y);
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  PASS(glVertex3f, x, y, z);
}
void glVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  PASS(glVertex4f, x, y, z, w);
}
void glVertex2d(GLdouble x, GLdouble y) {
  PASS(glVertex2d, x, y);
}
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
  PASS(glVertex3d, x, y, z);
}
void glVertex4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
  PASS(glVertex4d, x, y, z, w);
}
void glVertex2i(GLint x, GLint y) {
  PASS(glVertex2i, x, y);
}
void glVertex3i(GLint x, GLint y, GLint z) {
  PASS(glVertex3i, x, y, z);
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
  PASS(glColor3f, r, g, b);
}
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  PASS(glColor4f, r, g, b, a);
}
void glColor3d(GLdouble r, GLdouble g, GLdouble b) {
  PASS(glColor3d, r, g, b);
}
void glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
  PASS(glColor4d, r, g, b, a);
}
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) {
  PASS(glColor3ub, r, g, b);
}
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  PASS(glColor4ub, r, g, b, a);
}
void glTexCoord2f(GLfloat s, GLfloat t) {
  PASS(glTexCoord2f, s, t);
}
void glTexCoord2d(GLdouble s, GLdouble t) {
  PASS(glTexCoord2d, s, t);
}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  PASS(glNormal3f, x, y, z);
}
void glClear(GLbitfield mask) {
  PASS(glClear, mask);
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  PASS(glClearColor, r, g, b, a);
}
void glClearDepth(GLclampd depth) {
  PASS(glClearDepth, depth);
}
void glEnable(GLenum cap) {
  PASS(glEnable, cap);
}
void glDisable(GLenum cap) {
  PASS(glDisable, cap);
}
void glDepthFunc(GLenum func) {
  PASS(glDepthFunc, func);
}
void glShadeModel(GLenum mode) {
  PASS(glShadeModel, mode);
}
void glCullFace(GLenum mode) {
  PASS(glCullFace, mode);
}
void glFrontFace(GLenum mode) {
  PASS(glFrontFace, mode);
}
void glPolygonMode(GLenum face, GLenum mode) {
  PASS(glPolygonMode, face, mode);
}
void glBlendFunc(GLenum source, GLenum target) {
  PASS(glBlendFunc, source, target);
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  PASS(glViewport, x, y, w, h);
}
void glMatrixMode(GLenum mode) {
  PASS(glMatrixMode, mode);
}
void glLoadIdentity() {
  PASS0(glLoadIdentity);
}
void glLoadMatrixf(const GLfloat *m) {
  PASS(glLoadMatrixf, m);
}
void glLoadMatrixd(const GLdouble *m) {
  PASS(glLoadMatrixd, m);
}
void glMultMatrixf(const GLfloat *m) {
  PASS(glMultMatrixf, m);
}
void glMultMatrixd(const GLdouble *m) {
  PASS(glMultMatrixd, m);
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  PASS(glTranslatef, x, y, z);
}
void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
  PASS(glTranslated, x, y, z);
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
  PASS(glScalef, x, y, z);
}
void glScaled(GLdouble x, GLdouble y, GLdouble z) {
  PASS(glScaled, x, y, z);
}
void glRotatef(GLfloat a, GLfloat x, GLfloat y, GLfloat z) {
  PASS(glRotatef, a, x, y, z);
}
void glRotated(GLdouble a, GLdouble x, GLdouble y, GLdouble z) {
  PASS(glRotated, a, x, y, z);
}
void glPushMatrix() {
  PASS0(glPushMatrix);
}
void glPopMatrix() {
  PASS0(glPopMatrix);
}
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  PASS(glOrtho, l, r, b, t, n, f);
}
void glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  PASS(glFrustum, l, r, b, t, n, f);
}
// The real function works out a matrix and calls GL itself. Those inner calls may pass through the
// wrappers above, but they return into GLU, so only this call is followed.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble near, GLdouble far) {
  PASS(gluPerspective, fovy, aspect, near, far);
}
void gluOrtho2D(GLdouble l, GLdouble r, GLdouble b, GLdouble t) {
  PASS(gluOrtho2D, l, r, b, t);
}
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy,
               GLdouble cz, GLdouble ux, GLdouble uy, GLdouble uz) {
  PASS(gluLookAt, ex, ey, ez, cx, cy, cz, ux, uy, uz);
}
void glGenTextures(GLsizei n, GLuint *textures) {
  PASS(glGenTextures, n, textures);
}
void glDeleteTextures(GLsizei n, const GLuint *textures) {
  PASS(glDeleteTextures, n, textures);
}
void glBindTexture(GLenum target, GLuint texture) {
  PASS(glBindTexture, target, texture);
}
void glTexParameteri(GLenum target, GLenum name, GLint value) {
  PASS(glTexParameteri, target, name, value);
}
// The program may free the pixels as soon as this returns, as picture_quad does with its bitmap,
// so whatever is wanted from them must be read before then.
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                  GLsizei height, GLint border, GLenum format, GLenum type,
                  const void *pixels) {
  PASS(glTexImage2D, target, level, internalFormat, width, height, border, format, type,
       pixels);
}
void glTexEnvi(GLenum target, GLenum name, GLint value) {
  PASS(glTexEnvi, target, name, value);
}
void glPixelStorei(GLenum name, GLint value) {
  PASS(glPixelStorei, name, value);
}
void glHint(GLenum target, GLenum mode) {
  PASS(glHint, target, mode);
}
void glLineWidth(GLfloat width) {
  PASS(glLineWidth, width);
}
void glPointSize(GLfloat size) {
  PASS(glPointSize, size);
}
void glFlush() {
  PASS0(glFlush);
}
void glFinish() {
  PASS0(glFinish);
}
// Reading an error clears it in GL, so the one real call must serve both the program and the
// record.
GLenum glGetError() {
  PASS0(glGetError);
}
void glGetIntegerv(GLenum name, GLint *data) {
  PASS(glGetIntegerv, name, data);
}
}

// --- the frame, the window and the keys -----------------------------------------------

namespace {

// One entry of DEMO_PROBE_KEYS; key is SDLK_UNKNOWN where the name matched none, and SDL_PollEvent
// passes over such entries.
struct KeyEvent {
  int frame;
  bool down;
  SDLKey key;
};

// SDL 1.2 offers no search by name, so each key code is asked for its name and compared without
// regard to case. An unknown name is reported on stderr and does not stop the program.
SDLKey keyNamed(const std::string &name) {
  for (int key = SDLK_FIRST; key < SDLK_LAST; ++key) {
    const char *known = SDL_GetKeyName(SDLKey(key));
    if (known && strcasecmp(known, name.c_str()) == 0) return SDLKey(key);
  }
  fprintf(stderr, "DEMO_PROBE_KEYS: no key is named %s\n", name.c_str());
  return SDLK_UNKNOWN;
}

std::vector<KeyEvent> keyEvents() {
  std::vector<KeyEvent> events;
  const char *list = getenv("DEMO_PROBE_KEYS");
  // The variable may be unset, and a string stream must not be built from a null pointer.
  std::stringstream items(list ? list : "");
  std::string item;
  while (std::getline(items, item, ',')) {
    // For "3:down:Up" the colons are at 1 and 6: the frame is 3, the four characters from 2 are
    // "down", and the key is the rest from 7, "Up". An item with fewer than two colons is skipped.
    size_t first = item.find(':'), second = item.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    events.push_back({int(strtol(item.c_str(), nullptr, 10)),
                      item.compare(first + 1, second - first - 1, "down") == 0,
                      keyNamed(item.substr(second + 1))});
  }
  return events;
}

// Starts at 0, below the first frame's number, so the first poll of frame 1 delivers that frame's
// events.
int polledInFrame = 0; // the frame whose key events have been given

} // namespace

extern "C" {

// Written out instead of using PASS because a swap also ends a frame, after which the next one may
// have to be armed.
void SDL_GL_SwapBuffers() {
  static const auto real =
      reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  const void *from = __builtin_return_address(0);
  real();
  if (!fromProgram(from)) return;
  record::follow(record::callOf(record::Command::SDL_GL_SwapBuffers, {nullptr, 0, from}));
  // Must come after the swap has been followed, so that the count includes the frame just ended.
  // With DEMO_PROBE_FRAME=3 the second swap brings it to 2, and 2 + 1 arms the third frame.
  if (record::framesEnded() + 1 == wantedFrame()) record::recordNext();
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  using Real = SDL_Surface *(*)(int, int, int, Uint32);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_SetVideoMode"));
  SDL_Surface *surface = real(width, height, bpp, flags);
  // Takes the size from the surface, as it can differ from the one asked for. A null surface means
  // that no mode was set, and the recorder is then told nothing.
  if (surface) record::setWindow(surface->w, surface->h);
  return surface;
}

int SDL_PollEvent(SDL_Event *event) {
  static const auto real =
      reinterpret_cast<int (*)(SDL_Event *)>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  static const std::vector<KeyEvent> events = keyEvents();
  int frame = record::framesEnded() + 1;
  // Programs usually poll in a loop until the queue is empty. Without this test each poll would
  // push the frame's events again, and such a loop would not end.
  if (polledInFrame != frame) {
    polledInFrame = frame;
    for (const KeyEvent &key : events)
      if (key.frame == frame && key.key != SDLK_UNKNOWN) {
        // Fields not set below stay zero, so a program sees no scancode, modifier or character.
        // SDL copies the event into its queue, so the local one may go; the state that
        // SDL_GetKeyState reports does not change.
        SDL_Event pushed = {};
        pushed.type = key.down ? SDL_KEYDOWN : SDL_KEYUP;
        pushed.key.state = key.down ? SDL_PRESSED : SDL_RELEASED;
        pushed.key.keysym.sym = key.key;
        SDL_PushEvent(&pushed);
      }
  }
  // Comes after the pushes, so this same poll can already return one of the events.
  return real(event);
}
}
