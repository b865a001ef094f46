// SPDX-License-Identifier: MIT
// A recorded frame's report as JSON: its calls with their arguments, file and line, the
// matrices after the calls that change them, each vertex's way to the window, and the
// state the frame starts with, with the calls that set it.
#include "record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>

#ifndef RECORD_SOURCE_ROOT
#define RECORD_SOURCE_ROOT ""
#endif

namespace record {

namespace {

// the shortest text that reads back as the same double (one of 15 significant digits
// or fewer is printed so), an integer without a point; null where JSON has no number
std::string number(double value) {
  if (!std::isfinite(value)) return "null";
  // Negative zero also compares equal to 0, so it is caught here and written "0" rather than "-0".
  if (value == 0) return "0";
  char text[32];
  // Whole numbers below 1e15 have at most 15 digits and are exact in a double, so they fit the
  // buffer and need no reading back: 640.0 gives "640".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Reading the text back decides how many digits are enough: 0.1 stops at 15 and prints "0.1", a
  // third needs 16, and the float 0.1f widened to a double needs 17, "0.10000000149011612".
  // Seventeen suffice for every finite double, so the last pass leaves a text that reads back the
  // same.
  for (int digits = 15; digits <= 17; ++digits) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string quoted(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // Control characters are dropped, not escaped, so a newline in the text is lost. The cast
    // keeps bytes from 0x80 up, as in UTF-8: where char is signed they would be negative and be
    // dropped too.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

// JSON's pieces: "name": value, a list and an object of them
std::string field(const char *name, const std::string &value) {
  return quoted(name) + ": " + value;
}

// The items must already be JSON text; they are joined as they stand, and no items give "[]".
std::string list(const std::vector<std::string> &items) {
  std::string out = "[";
  for (size_t k = 0; k < items.size(); ++k)
    out += (k ? ", " : "") + items[k];
  return out + "]";
}

std::string object(const std::vector<std::string> &fields) {
  std::string out = list(fields);
  // Only the outer brackets are exchanged: "[a, b]" has 6 characters, of which the 4 from index 1
  // are kept. Brackets inside the fields stay.
  return "{" + out.substr(1, out.size() - 2) + "}";
}

// The caller gives the count, and nothing checks it against the items, so they must hold at least
// that many. Anything that can be indexed serves, also a pointer into the middle of an array.
template <class Items> std::string numbers(const Items &items, size_t count) {
  std::string out = "[";
  for (size_t k = 0; k < count; ++k)
    out += (k ? ", " : "") + number(items[k]);
  return out + "]";
}

std::string nameOrNumber(Names names, double value) {
  const char *name = enumName(names, GLenum(value));
  // A value without a name in this group is still reported, as its plain number.
  return name ? quoted(name) : number(value);
}

// GL's names of the bits of a mask, lowest first
std::string bits(double value) {
  // The order of this table is the order of the output: a mask of 0x4100 gives the depth bit
  // first, then the colour bit.
  static const std::pair<GLbitfield, const char *> names[] = {
      {GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT"},
      {GL_ACCUM_BUFFER_BIT, "GL_ACCUM_BUFFER_BIT"},
      {GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT"},
      {GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"}};
  auto mask = GLbitfield(value);
  std::string out = "[";
  for (const auto &[bit, name] : names)
    if (mask & bit)
      out += std::string(out.size() > 1 ? ", " : "") + quoted(name), mask &= ~bit;
  // Named bits were cleared from the mask as they were written, so what remains has no name here
  // and goes out as one decimal number: 0x4001 gives ["GL_COLOR_BUFFER_BIT", 1].
  if (mask) out += std::string(out.size() > 1 ? ", " : "") + number(mask);
  return out + "]";
}

std::string arguments(const Call &call) {
  const auto &a = call.arguments;
  const std::vector<Parameter> &declared = parametersOf(call.command);
  std::vector<std::string> values;
  // One value is written for each declared parameter, so a value's place in this list matches its
  // place in the command's parameter list.
  for (size_t k = 0; k < declared.size(); ++k) {
    switch (declared[k].kind) {
    case Kind::Enum: values.push_back(nameOrNumber(declared[k].names, a[k])); break;
    case Kind::Bits: values.push_back(bits(a[k])); break;
    // The sixteen elements are read from the first argument on, whatever k is, so a matrix has to
    // be the command's first parameter.
    case Kind::Matrix: values.push_back(numbers(a, 16)); break;
    case Kind::Names: {
      // The first argument counts the names that follow it. It is limited before the conversion to
      // size_t, since a negative count would become huge: -1 writes an empty list, and 20 writes
      // the 15 names that fit after the count.
      size_t count = a[0] < 0 ? 0 : a[0] > 15 ? 15 : size_t(a[0]);
      values.push_back(numbers(&a[1], count));
      break;
    }
    case Kind::Pointer: values.emplace_back("null"); break;
    default: values.push_back(number(a[k]));
    }
  }
  return list(values);
}

const char *kindName(Kind kind) {
  // A kind added to the enumeration needs a case here, or the report gives it an empty name.
  switch (kind) {
  case Kind::Float: return "float";
  case Kind::Double: return "double";
  case Kind::Int: return "int";
  case Kind::Byte: return "byte";
  case Kind::Name: return "name";
  case Kind::Enum: return "enum";
  case Kind::Bits: return "bits";
  case Kind::Matrix: return "matrix";
  case Kind::Names: return "names";
  case Kind::Pointer: return "pointer";
  }
  return "";
}

// each parameter's name and kind, and for a number the values an experiment may give it
std::string parameters(Command command) {
  std::vector<std::string> all;
  for (const Parameter &p : parametersOf(command)) {
    std::vector<std::string> fields = {field("name", quoted(p.name)),
                                       field("kind", quoted(kindName(p.kind)))};
    // A parameter that may not be changed has none of these three fields, so their presence tells
    // the two sorts apart.
    if (changeable(p))
      fields.insert(fields.end(),
                    {field("low", number(p.low)), field("high", number(p.high)),
                     field("open", p.open ? "true" : "false")});
    all.push_back(object(fields));
  }
  return list(all);
}

// the file as a path from the project's folder where it lies in it
std::string fileOf(const char *file) {
  if (!file) return "null";
  std::string path = file;
  // Searching backwards from position 0 can match only at the start, so the root's text further
  // along a path is left alone.
  if (path.rfind(RECORD_SOURCE_ROOT, 0) == 0)
    path.erase(0, std::strlen(RECORD_SOURCE_ROOT));
  return quoted(path);
}

// The fields are returned still open, not as an object, so that callers can append to them before
// object() closes them.
std::vector<std::string> callFields(const Call &call, size_t id) {
  Site site = resolve(call.site);
  return {field("id", std::to_string(id)), field("name", quoted(nameOf(call.command))),
          field("arguments", arguments(call)), field("file", fileOf(site.file)),
          field("line", site.line > 0 ? std::to_string(site.line) : "null")};
}

// a call as carried out, with the numbers the program made it with where an experiment
// changed them, and whether it was left out
std::vector<std::string> passedFields(const Passed &call, size_t id) {
  std::vector<std::string> fields = callFields(call.done, id);
  // The field is written only where the two sets of arguments differ; without it, "arguments"
  // holds what the program passed.
  if (call.made.arguments != call.done.arguments)
    fields.push_back(field("made", arguments(call.made)));
  if (!call.on) fields.push_back(field("off", "true"));
  return fields;
}

// a matrix, in words where it is simple, with the fields given first
std::string matrix(const Matrix &m, std::vector<std::string> fields = {}) {
  fields.push_back(field("values", numbers(m, 16)));
  fields.push_back(field("words", quoted(words(m))));
  Perspective p{};
  // The field is left out for a matrix that perspectiveOf does not accept, so p is read only after
  // it has succeeded.
  if (perspectiveOf(m, p))
    fields.push_back(
        field("perspective",
              object({field("fovy", number(p.fovy)), field("aspect", number(p.aspect)),
                      field("near", number(p.near)), field("far", number(p.far))})));
  return object(fields);
}

std::string modeName(GLenum mode) {
  return nameOrNumber(Names::MatrixMode, mode);
}

std::string start(const State &s, size_t firstId) {
  std::vector<std::string> enabled, calls;
  for (const auto &[capability, on] : s.enabled)
    if (on) enabled.push_back(nameOrNumber(Names::Capability, capability));
  // These ids continue after the frame's own: report() passes the number of calls in the frame, so
  // with 40 calls numbered 0 to 39 the first origin is 40 and no id occurs twice.
  size_t id = firstId;
  for (const Origin &origin : origins(s)) {
    std::vector<std::string> fields = passedFields(origin.call, id++);
    fields.push_back(field("sets", quoted(origin.sets)));
    calls.push_back(object(fields));
  }
  return object(
      {field("projection", matrix(s.top(GL_PROJECTION))),
       field("modelview", matrix(s.top(GL_MODELVIEW))),
       field("matrix_mode", modeName(s.matrixMode)),
       field("colour", numbers(s.colour, 4)), field("texcoord", numbers(s.texcoord, 4)),
       field("clear_colour", numbers(s.clearColour, 4)),
       field("clear_depth", number(s.clearDepth)),
       field("depth_func", nameOrNumber(Names::Comparison, s.depthFunc)),
       field("shade_model", nameOrNumber(Names::Shading, s.shadeModel)),
       field("enabled", list(enabled)), field("viewport", numbers(s.viewport, 4)),
       field("texture", std::to_string(s.texture)), field("calls", list(calls))});
}

std::string vertex(const Way &w, size_t call) {
  // This differs from w.window only in y, so both forms of the window position are reported.
  Vector glWindow = {w.window[0], w.glY, w.window[2]};
  return object(
      {field("call", std::to_string(call)), field("object", numbers(w.object, 4)),
       field("eye", numbers(w.eye, 4)), field("clip", numbers(w.clip, 4)),
       field("ndc", numbers(w.ndc, 3)), field("window", numbers(w.window, 3)),
       field("gl_window", numbers(glWindow, 3)), field("colour", numbers(w.colour, 4)),
       field("texcoord", numbers(w.texcoord, 4))});
}

} // namespace

std::string report(const Frame &frame) {
  const State &s = frame.start;
  std::vector<std::string> calls, vertices, parameterLists;
  std::set<Command> commands;
  // A recorded matrix does not say here which stack it belongs to, so the mode is followed through
  // the calls, beginning with the one the frame starts in.
  GLenum mode = s.matrixMode;
  Matrix projection = s.top(GL_PROJECTION);
  for (size_t id = 0; id < frame.calls.size(); ++id) {
    const Recorded &r = frame.calls[id];
    commands.insert(r.made.command);
    std::vector<std::string> fields = passedFields(r, id);
    // A call left out does not switch the stack, and one that an experiment changed switches to
    // the changed mode. This has to come before the matrix below is labelled.
    if (r.on && r.done.command == Command::glMatrixMode)
      mode = GLenum(r.done.arguments[0]);
    if (r.changesMatrix) {
      fields.push_back(
          field("matrix", matrix(r.matrix, {field("stack", modeName(mode))})));
      // The last change wins, and a frame that never changes the projection reports the one it
      // started with.
      if (mode == GL_PROJECTION) projection = r.matrix;
    }
    // A negative index marks a call that gave no vertex. Otherwise it indexes frame.vertices,
    // while the report's list fills in call order, so the two agree only if the vertices are
    // numbered in that order.
    if (r.vertex >= 0) {
      fields.push_back(field("vertex", std::to_string(r.vertex)));
      vertices.push_back(vertex(frame.vertices[r.vertex], id));
    }
    calls.push_back(object(fields));
  }
  // The calls that set the starting state are listed too, and their commands may not occur in the
  // frame itself, so they are added before the parameter lists are made. The set keeps one entry
  // per command.
  for (const Origin &origin : origins(s))
    commands.insert(origin.call.made.command);
  std::transform(
      commands.begin(), commands.end(), std::back_inserter(parameterLists),
      [](Command command) { return field(nameOf(command), parameters(command)); });
  return object({field("frame", std::to_string(frame.number)),
                 field("window", numbers(s.window, 2)),
                 field("start", start(s, frame.calls.size())),
                 field("calls", list(calls)), field("vertices", list(vertices)),
                 field("projection", matrix(projection)),
                 field("parameters", object(parameterLists))});
}

} // namespace record
