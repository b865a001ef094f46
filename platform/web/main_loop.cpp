// SPDX-License-Identifier: MIT
// The browser's frame loop: the page's animation frames drive runFrame, one iteration
// each, and the program ends with status 0 after the iteration that drained a close.
#include "demo.h"

#include <cstdlib>
#include <emscripten.h>

extern "C" void demo_frame_drawn(); // library_demo.js: the page counts the frames

static FrameHandlers frameHandlers; // the program's, for every animation frame
static bool paused = false;         // the browser took the WebGL context away

static void animationFrame() {
  if (paused) return;
  bool running = runFrame(frameHandlers);
  demo_frame_drawn();
  if (running) return;
  emscripten_cancel_main_loop();
  exit(0);
}

int runFrameLoop(const FrameHandlers &handlers) {
  frameHandlers = handlers;
  emscripten_set_main_loop(animationFrame, 0, true); // main's stack unwinds here
  return 0;
}

// The page, once the WebGL context is lost: no frame runs until the page starts again.
extern "C" EMSCRIPTEN_KEEPALIVE void demo_pause() {
  paused = true;
}

// The page's Close button: the close request a window manager sends on the desktop.
extern "C" EMSCRIPTEN_KEEPALIVE void demo_close() {
  SDL_Event event = {};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}
