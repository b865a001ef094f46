// SPDX-License-Identifier: MIT
// The demo frame's start-up and frame loop: SDL's video and the OpenGL window, then the
// frames with the quit rules that every demo shares (Escape, a close request).
#include "demo.h"

#include <SDL_opengl.h>
#include <cstdio>
#include <cstdlib>

bool openWindow() {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    fprintf(stderr, "No se puede inicializar SDL: %s\n", SDL_GetError());
    exit(1);
  }
  atexit(SDL_Quit); // every later exit shuts SDL down
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE | SDL_OPENGL) == nullptr) {
    printf("No se puede definir el \"video mode\": %s\n", SDL_GetError());
    return false;
  }
  return true;
}

bool runFrame(const FrameHandlers &handlers) {
  SDL_Event event;
  bool running = true;
  if (handlers.beginFrame) handlers.beginFrame();
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
    case SDL_QUIT:
      running = false; // this iteration still drains and draws
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.keysym.sym == SDLK_ESCAPE) exit(0);
      if (event.type == SDL_KEYDOWN && handlers.onKeyDown) handlers.onKeyDown(event);
      if (event.type == SDL_KEYUP && handlers.onKeyUp) handlers.onKeyUp(event);
      break;
    }
  }
  if (handlers.updateFrame) handlers.updateFrame();
  if (handlers.drawFrame) handlers.drawFrame();
  glFlush();
  SDL_GL_SwapBuffers();
  return running;
}

#ifndef __EMSCRIPTEN__ // a browser runs the frames itself: platform/web/main_loop.cpp
int runFrameLoop(const FrameHandlers &handlers) {
  while (runFrame(handlers)) {
  }
  return 0;
}
#endif
