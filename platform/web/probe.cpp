// SPDX-License-Identifier: MIT
// Every GL and GLU call of a program in the browser passes here (beneath.h) on its way
// to WebGL: the page's experiments change its numbers or leave it out, the frame
// recorder follows it, and fixed_function.cpp carries it out. The page's probe asks
// for frames and sets the experiments through the demo_probe_ functions; what they
// answer goes to the page through library_probe.js.
#include "layer.h"

#include <emscripten.h>
#include <string>
#include <tuple>

extern "C" {
void demo_probe_deliver(const char *json); // library_probe.js: a frame's report
void demo_probe_say(const char *text);     // why a change was refused
}

namespace {

// The place of the calls that an experiment changes: every call of that name made there.
struct Place {
  std::string file;
  int line;
  record::Command command;
  bool operator<(const Place &other) const {
    return std::tie(file, line, command) <
           std::tie(other.file, other.line, other.command);
  }
};

struct Change {
  std::map<size_t, double> values; // by the parameter's index
  bool off = false;
};

std::map<Place, Change> changes;
bool deliverNext = false; // whether the frame being recorded goes to the page once ended

Place placeOf(const record::Call &call) {
  return {call.site.file ? call.site.file : "", call.site.line, call.command};
}

// The call as the experiments make it; false when they leave it out.
bool changed(record::Call &call) {
  if (changes.empty()) return true;
  auto found = changes.find(placeOf(call));
  if (found == changes.end()) return true;
  for (const auto &[index, value] : found->second.values)
    call.arguments[index] = value;
  return !found->second.off;
}

// The state worked out again from the calls that set it, as the experiments now make
// them, in the order they were made: each texture's parameters with that texture bound,
// each matrix's calls in its own mode.
void stateAgain() {
  record::State &s = record::state();
  std::vector<record::Origin> all = record::origins(s);
  record::State fresh;
  for (const auto &[name, texture] : s.textures)
    fresh.textures[name];
  fresh.window = s.window;
  s = fresh;
  record::setWindow(s.window[0], s.window[1]);
  for (const record::Origin &origin : all) {
    record::Call done = origin.call.made;
    bool on = changed(done);
    GLuint texture = s.texture;
    GLenum mode = s.matrixMode;
    if (origin.texture) s.texture = origin.texture;
    if (origin.mode) s.matrixMode = origin.mode;
    record::apply(origin.call.made, done, on);
    if (origin.texture) s.texture = texture;
    if (origin.mode) s.matrixMode = mode;
  }
}

void delivered(const record::Frame &frame) {
  if (!deliverNext) return;
  deliverNext = false;
  demo_probe_deliver(record::report(frame).c_str());
}

[[maybe_unused]] const bool started = [] {
  record::onRecorded(delivered);
  return true;
}();

// The call of the last recorded frame that the report numbers `id`: its own calls first,
// then the calls that set the state it started with.
const record::Call *callNumbered(int id) {
  const record::Frame *frame = record::lastRecorded();
  if (!frame || id < 0) return nullptr;
  if (size_t(id) < frame->calls.size()) return &frame->calls[id].made;
  static std::vector<record::Origin> origins;
  origins = record::origins(frame->start);
  size_t at = size_t(id) - frame->calls.size();
  return at < origins.size() ? &origins[at].call.made : nullptr;
}

bool replayable(record::Command command) {
  using C = record::Command;
  return command != C::glGenTextures && command != C::glDeleteTextures &&
         command != C::glTexImage2D && command != C::glGetError &&
         command != C::glGetIntegerv && command != C::SDL_GL_SwapBuffers;
}

} // namespace

namespace demo {

double pass(const record::Call &made) {
  record::Call done = made;
  bool on = changed(done);
  if (on && made.command == record::Command::glGenTextures) { // the names it makes first
    double result = carryOut(done);
    record::Call named = made;
    record::results(named), record::results(done);
    record::follow(named, done, on);
    return result;
  }
  record::follow(made, done, on);
  return on ? carryOut(done) : 0;
}

} // namespace demo

extern "C" {

// Every frame recorded from now on (the panel is open), or none but those asked for.
EMSCRIPTEN_KEEPALIVE void demo_probe_every(int on) {
  record::recordEvery(on != 0);
}

// The next frame recorded and delivered once it has ended (window.demo.probe()).
EMSCRIPTEN_KEEPALIVE void demo_probe_next() {
  deliverNext = true;
  record::recordNext();
}

// The last frame recorded, delivered now; 0 when there is none.
EMSCRIPTEN_KEEPALIVE int demo_probe_last() {
  const record::Frame *frame = record::lastRecorded();
  if (frame) demo_probe_deliver(record::report(*frame).c_str());
  return frame != nullptr;
}

// The `argument`th number of the calls made where call `id` was made, from the next
// frame on; 0 when refused, with the reason said.
EMSCRIPTEN_KEEPALIVE int demo_probe_change(int id, int argument, double value) {
  const record::Call *call = callNumbered(id);
  const std::vector<record::Parameter> &parameters =
      call ? record::parametersOf(call->command) : std::vector<record::Parameter>{};
  if (!call || argument < 0 || size_t(argument) >= parameters.size()) {
    demo_probe_say("no such call or argument");
    return 0;
  }
  std::string refusal = record::refusal(parameters[argument], value);
  if (refusal.empty() && parameters[argument].kind == record::Kind::Float)
    value = double(float(value)); // as the program's float would hold it
  if (!refusal.empty()) {
    demo_probe_say(refusal.c_str());
    return 0;
  }
  Change &change = changes[placeOf(*call)];
  if (value == call->arguments[argument])
    change.values.erase(size_t(argument));
  else
    change.values[size_t(argument)] = value;
  if (change.values.empty() && !change.off) changes.erase(placeOf(*call));
  stateAgain();
  return 1;
}

// The calls made where call `id` was made left out (off) or made again.
EMSCRIPTEN_KEEPALIVE int demo_probe_switch(int id, int off) {
  const record::Call *call = callNumbered(id);
  if (!call) return 0;
  Change &change = changes[placeOf(*call)];
  change.off = off != 0;
  if (change.values.empty() && !change.off) changes.erase(placeOf(*call));
  stateAgain();
  return 1;
}

// A state switch forced on every frame: 0 depth test off, 1 depth test on, 2 flat
// shading, 3 nearest filtering, 4 face culling, 5 wireframe.
EMSCRIPTEN_KEEPALIVE void demo_probe_force(int which, int on) {
  demo::Forced &forced = demo::forced();
  bool *switches[] = {&forced.depthOff, &forced.depthOn, &forced.flat,
                      &forced.nearest,  &forced.culling, &forced.wireframe};
  if (which >= 0 && which < 6) *switches[which] = on != 0;
}

// Every experiment undone: the calls as the program makes them, no switch forced.
EMSCRIPTEN_KEEPALIVE void demo_probe_reset() {
  changes.clear();
  demo::forced() = demo::Forced{};
  stateAgain();
}

// The last recorded frame drawn again up to its call `id`, so that the canvas shows
// what that call left; the program's own state is kept for its next frame.
EMSCRIPTEN_KEEPALIVE int demo_probe_show(int id) {
  const record::Frame *frame = record::lastRecorded();
  if (!frame || id < 0 || size_t(id) >= frame->calls.size()) return 0;
  record::State kept = record::state();
  record::state() = frame->start;
  demo::restartFrame();
  for (size_t k = 0; k <= size_t(id); ++k) {
    const record::Recorded &call = frame->calls[k];
    if (!replayable(call.done.command)) continue;
    record::apply(call.made, call.done, call.on);
    if (call.on) demo::carryOut(call.done);
  }
  demo::carryOut(record::callOf(record::Command::glFlush, {}));
  demo::restartFrame();
  record::state() = kept;
  return 1;
}
}
