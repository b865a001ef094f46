// SPDX-License-Identifier: MIT
// white_shapes: a white triangle and a white square in perspective, on black.
// Adds to blank_window: the projection of initScene and the first geometry.
// Keys: Escape quits; closing the window quits too.
#include "demo.h"

#include <SDL_opengl.h>

static void drawScene() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity(); // back to the camera: otherwise each frame's moves add to the last
  glTranslatef(-1.5f, 0.0f, -6.0f); // the triangle's centre
  glBegin(GL_TRIANGLES);
  glVertex3f(0.0f, 1.0f, 0.0f);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glEnd();
  glTranslatef(3.0f, 0.0f, 0.0f); // from there to the square's centre
  glBegin(GL_QUADS);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glEnd();
}

int main(int, char **) {
  if (!openWindow()) return 1;
  initScene();
  FrameHandlers handlers = {};
  handlers.drawFrame = drawScene;
  return runFrameLoop(handlers);
}
