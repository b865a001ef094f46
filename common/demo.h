// SPDX-License-Identifier: MIT
// The demo frame: start-up, the frame loop with its quit rules, and the perspective
// scene set-up shared by every demo.
#pragma once

#include <SDL.h>

// Starts SDL's video (shut down again at exit) and opens the 640 x 480 double-buffered
// OpenGL window. Ends the process with status 1 when SDL cannot start; prints a message
// on standard output and returns false when the window cannot be opened.
bool openWindow();

// What a program adds to the frame loop; any of them may be left null.
struct FrameHandlers {
  void (*beginFrame)();                 // first thing in every iteration
  void (*onKeyDown)(const SDL_Event &); // every key pressed but Escape
  void (*onKeyUp)(const SDL_Event &);   // every key released but Escape
  void (*updateFrame)();                // once the event queue is drained
  void (*drawFrame)();                  // then glFlush and the buffer swap
};

// Runs frames until the window is closed, then returns 0 for main to return.
// Escape, pressed or released, ends the process at once with status 0. A close request
// lets the current iteration drain the queue and draw once more. In a browser the frames
// run once per animation frame and the program ends with status 0 in place of returning.
int runFrameLoop(const FrameHandlers &handlers);

// One iteration of the frame loop: begin, drain the queue, update, draw, flush and swap.
// Returns false once a close request has been drained; Escape ends the process inside.
bool runFrame(const FrameHandlers &handlers);

// Black background, depth test and a 45 degree perspective with the proportions of the
// current video mode; the model-view matrix is left at identity. Call it after the
// window opens and again after every change of video mode.
void initScene();
