// SPDX-License-Identifier: MIT
// blank_window: the smallest demo, a window filled with an even dark grey.
// Keys: Escape quits; closing the window quits too.
#include "demo.h"

#include <SDL_opengl.h>

static void clearFrame() {
  glClear(GL_COLOR_BUFFER_BIT);
}

int main(int, char **) {
  if (!openWindow()) return 1;
  glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
  FrameHandlers handlers = {};
  handlers.beginFrame = clearFrame;
  return runFrameLoop(handlers);
}
