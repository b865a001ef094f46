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
  const SDL_VideoInfo *info = SDL_GetVideoInfo();
  double aspect = double(info->current_w) / double(info->current_h);
  gluPerspective(45.0, aspect, 0.1f, 100.0); // near plane: the float 0.1, widened
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
