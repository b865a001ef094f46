// SPDX-License-Identifier: MIT
// blank_window's frames with nothing around them: clear to grey and swap.
#include "bare.h"

int main() {
  openBareWindow();
  glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
  return runFrames([] { glClear(GL_COLOR_BUFFER_BIT); }); // the demo clears first
}
