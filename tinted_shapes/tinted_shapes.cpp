// SPDX-License-Identifier: MIT
// tinted_shapes: the triangle with red, green and blue corners blended across it, beside
// a cyan square. Adds to white_shapes: colour per vertex and the full-screen switch.
// Keys: F11 full screen / window; Escape quits; closing the window quits too.
#include "demo.h"

#include <SDL_opengl.h>
#include <cstdio>

static bool fullScreen = false; // the mode last asked for, which may have failed

static void onKeyDown(const SDL_Event &event) {
  if (event.key.keysym.sym != SDLK_F11) return;
  Uint32 flags = SDL_HWSURFACE | SDL_OPENGL;
  if (!fullScreen) flags |= SDL_FULLSCREEN;
  bool switched = SDL_SetVideoMode(640, 480, 32, flags) != nullptr;
  fullScreen = !fullScreen; // flipped even when the switch failed
  if (!switched) printf("No se puede definir el \"video mode\": %s\n", SDL_GetError());
  initScene(); // the new mode may come with a fresh GL context
}

static void drawScene() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity(); // back to the camera: otherwise each frame's moves add to the last
  glBegin(GL_TRIANGLES); // a colour per corner, blended across the face
  glColor3f(1.0f, 0.0f, 0.0f);
  glVertex3f(-1.5f, 1.0f, -6.0f);
  glColor3f(0.0f, 1.0f, 0.0f);
  glVertex3f(-2.5f, -1.0f, -6.0f);
  glColor3f(0.0f, 0.0f, 1.0f);
  glVertex3f(-0.5f, -1.0f, -6.0f);
  glEnd();
  glColor3f(0.0f, 1.0f, 1.0f); // one colour for the whole square
  glBegin(GL_QUADS);
  glVertex3f(0.5f, 1.0f, -6.0f);
  glVertex3f(2.5f, 1.0f, -6.0f);
  glVertex3f(2.5f, -1.0f, -6.0f);
  glVertex3f(0.5f, -1.0f, -6.0f);
  glEnd();
}

int main(int, char **) {
  if (!openWindow()) return 1;
  initScene();
  FrameHandlers handlers = {};
  handlers.onKeyDown = onKeyDown;
  handlers.drawFrame = drawScene;
  return runFrameLoop(handlers);
}
