// SPDX-License-Identifier: MIT
// The layer beneath the programs in the browser: probe.cpp takes each call from the
// program (beneath.h), fixed_function.cpp carries it out with WebGL.
#pragma once

#include "record.h"

namespace demo {

// The state switches that the page's probe forces on every frame, whatever the
// program sets.
struct Forced {
  bool depthOff = false, depthOn = false, flat = false, nearest = false, culling = false;
  bool wireframe = false;
};
Forced &forced();

// Carries out a call with WebGL, once the frame recorder has followed it (glGenTextures
// before, for the names it makes): its result, as a double.
double carryOut(const record::Call &call);
// Starts the frame's glBegin/glEnd pairs from the first again, to replay a frame.
void restartFrame();

} // namespace demo
