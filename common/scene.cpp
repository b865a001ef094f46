// SPDX-License-Identifier: MIT
// The perspective scene that every demo but blank_window draws in: a black background,
// the depth test and a 45 degree projection with the proportions of the video mode.
#include "demo.h"

#include <GL/glu.h>
#include <SDL_opengl.h>

void initScene() {
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The display surface has the current mode's size on every SDL 1.2 (sdl12-compat's
  // video information keeps the desktop's); after a failed mode switch there is none.
  const SDL_Surface *screen = SDL_GetVideoSurface();
  const SDL_VideoInfo *info = SDL_GetVideoInfo();
  int width = screen ? screen->w : info->current_w;
  int height = screen ? screen->h : info->current_h;
  double aspect = double(width) / double(height);
  gluPerspective(45.0, aspect, 0.1f, 100.0); // near plane: the float 0.1, widened
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
