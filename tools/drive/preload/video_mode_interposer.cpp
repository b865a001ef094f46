// SPDX-License-Identifier: MIT
// Loaded with LD_PRELOAD into a demo, stands between the demo and SDL's video-mode
// requests (SDL_SetVideoMode) and buffer swaps. Requests count from 1, the window opened
// at start:
//   VIDEO_MODE_LOG=<file>        appends each request's flags in hex, a line each, and
//                                "frame" when the first frame after a request is swapped;
//   VIDEO_MODE_FAIL=<n>,...      fails those requests with the SDL error text
//                                "video mode refused for the test";
//   VIDEO_MODE_PUSH_F11=<n>,...  pushes one more F11 key-down into SDL's queue after
//                                those requests.
// With a GL context current, each request also leaves a string marker in the GL call
// stream, for apitrace to record.
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

using SetVideoMode = SDL_Surface *(*)(int, int, int, Uint32);
using SwapBuffers = void (*)();
using StringMarker = void (*)(int, const void *);
using GetCurrentContext = void *(*)();

bool swapSinceRequest = true; // whether a frame has been swapped since the last request

void note(const std::string &line) {
  const char *log = getenv("VIDEO_MODE_LOG");
  if (!log) return;
  if (FILE *file = fopen(log, "a")) {
    fprintf(file, "%s\n", line.c_str());
    fclose(file);
  }
}

bool listed(const char *variable, int request) {
  const char *list = getenv(variable);
  if (!list) return false;
  const std::string needle = "," + std::to_string(request) + ",";
  return (std::string(",") + list + ",").find(needle) != std::string::npos;
}

void markGlStream(const std::string &text) {
  auto current =
      reinterpret_cast<GetCurrentContext>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
  auto marker =
      reinterpret_cast<StringMarker>(dlsym(RTLD_DEFAULT, "glStringMarkerGREMEDY"));
  if (!current || !marker || !current()) return; // no GL context yet
  marker(0, text.c_str());
}

} // namespace

extern "C" SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  static int requests = 0;
  const int request = ++requests;
  char hex[16];
  snprintf(hex, sizeof hex, "%#x", flags);
  note(hex);
  markGlStream(std::string("SDL_SetVideoMode ") + hex);
  swapSinceRequest = false;
  SDL_Surface *surface = nullptr;
  if (listed("VIDEO_MODE_FAIL", request)) {
    SDL_SetError("video mode refused for the test");
  } else {
    auto real = reinterpret_cast<SetVideoMode>(dlsym(RTLD_NEXT, "SDL_SetVideoMode"));
    surface = real(width, height, bpp, flags);
  }
  if (listed("VIDEO_MODE_PUSH_F11", request)) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_F11;
    SDL_PushEvent(&event);
  }
  return surface;
}

extern "C" void SDL_GL_SwapBuffers() {
  reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"))();
  if (!swapSinceRequest) note("frame");
  swapSinceRequest = true;
}
