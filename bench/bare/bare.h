// SPDX-License-Identifier: MIT
// What the bare loops share, inline so that each loop stays a straight run of calls: the
// demos' window and scene state set up directly, and the frame loop with the event drain
// that every SDL program needs.
#pragma once

#include <GL/glu.h>
#include <SDL.h>
#include <SDL_opengl.h>
#include <cstdlib>

// SDL video, shut down at exit, and the 640 x 480 double-buffered GL window.
inline void openBareWindow() {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) exit(1);
  atexit(SDL_Quit);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE | SDL_OPENGL) == nullptr) exit(1);
}

// Black, depth-tested, a 45 degree perspective of the window's proportions.
inline void perspectiveState() {
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 640.0 / 480.0, 0.1f, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Empties the event queue; false once the window has been asked to close.
inline bool drainEvents() {
  SDL_Event event;
  bool open = true;
  while (SDL_PollEvent(&event))
    if (event.type == SDL_QUIT) open = false;
  return open;
}

// Runs frames until the window is asked to close: the events, the frame's calls, then
// glFlush and the swap. Inlined with the lambda, it is one straight loop.
template <typename Draw> int runFrames(Draw draw) {
  for (bool running = true; running;) {
    running = drainEvents();
    draw();
    glFlush();
    SDL_GL_SwapBuffers();
  }
  return 0;
}

// The frames of the perspective demos, which start from a clear window and identity.
template <typename Draw> int runSceneFrames(Draw draw) {
  return runFrames([&draw] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    draw();
  });
}

// The triangle with a red, a green and a blue corner, in eye space.
inline void tintedTriangle() {
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0);
  glVertex3f(-1.5f, 1, -6);
  glColor3f(0, 1, 0);
  glVertex3f(-2.5f, -1, -6);
  glColor3f(0, 0, 1);
  glVertex3f(-0.5f, -1, -6);
  glEnd();
}
