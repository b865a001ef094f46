// SPDX-License-Identifier: MIT
// frame_hook: preloaded into a demo or a bare loop (LD_PRELOAD), it wraps the buffer swap
// (and the video mode) to end a run and count its frames with the program unchanged. Set
// in the environment:
//   BENCH_FRAMES=N       close the window after frame N (the program draws one more)
//   BENCH_SECONDS=S      count the frames drawn in S seconds after the first, write
//                        "frames seconds" to the file BENCH_REPORT, then close the window
//   BENCH_RETURN_AT=N    release Return after frame N (picture_quad saves its picture)
//   BENCH_MODE_SIZE=WxH  open the video mode at that size instead of the one asked for
// After every swap it calls benchFrameEnded, where callgrind's --dump-after can cut.
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

double setting(const char *name) {
  const char *value = getenv(name);
  return value ? strtod(value, nullptr) : 0;
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void push(Uint8 type, SDLKey key = SDLK_UNKNOWN) {
  SDL_Event event = {};
  event.type = type;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

long frames = 0;      // swaps so far
double countFrom = 0; // when the first frame was shown

void report(long counted, double seconds) {
  if (FILE *file = fopen(getenv("BENCH_REPORT"), "w")) {
    fprintf(file, "%ld %.6f\n", counted, seconds);
    fclose(file);
  }
}

} // namespace

extern "C" {

__attribute__((noinline)) void benchFrameEnded() {
  asm volatile(""); // kept as a call for callgrind to see
}

void SDL_GL_SwapBuffers() {
  static auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  static const long quitAfter = long(setting("BENCH_FRAMES")),
                    returnAt = long(setting("BENCH_RETURN_AT"));
  static const double seconds = setting("BENCH_SECONDS");
  real();
  benchFrameEnded();
  ++frames;
  if (frames == quitAfter) push(SDL_QUIT);
  if (frames == returnAt) push(SDL_KEYUP, SDLK_RETURN);
  if (seconds > 0) {
    double t = now();
    if (frames == 1) {
      countFrom = t;
    } else if (countFrom > 0 && t - countFrom >= seconds) {
      report(frames - 1, t - countFrom);
      countFrom = 0;
      push(SDL_QUIT);
    }
  }
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  static auto real = reinterpret_cast<SDL_Surface *(*)(int, int, int, Uint32)>(
      dlsym(RTLD_NEXT, "SDL_SetVideoMode"));
  if (const char *size = getenv("BENCH_MODE_SIZE")) { // WxH
    char *end = nullptr;
    width = int(strtol(size, &end, 10));
    height = int(strtol(end + 1, nullptr, 10));
  }
  return real(width, height, bpp, flags);
}
}
