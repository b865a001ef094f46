// SPDX-License-Identifier: MIT
// What the desktop's SDL 1.2 does that emscripten's does not, done with what it has;
// beneath.h sends the programs' calls here.
#include "record.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

extern "C" {
int demo_request_full_screen(); // library_demo.js: 0 when the browser refuses at once
void demo_leave_full_screen();
int demo_has_webgl(); // 0 when the canvas got no WebGL context
}

namespace {

// Emscripten's software surfaces are canvases of 32-bit pixels that SDL_FillRect paints
// and only a lock copies out. The desktop's are memory in the depth asked for, which a
// program may read at once: so are these.
std::set<SDL_Surface *> inMemory;

// The default formats of 24 and 32 bits: red highest, then green, then blue.
SDL_PixelFormat *formatOf(int depth) {
  static SDL_PixelFormat formats[2];
  if (depth != 24 && depth != 32) return nullptr;
  SDL_PixelFormat &format = formats[depth == 32];
  format.BitsPerPixel = Uint8(depth);
  format.BytesPerPixel = Uint8(depth / 8);
  format.Rmask = 0xFF0000, format.Gmask = 0x00FF00, format.Bmask = 0x0000FF;
  format.Rshift = 16, format.Gshift = 8;
  format.refcount = 1;
  return &format;
}

// The screen of an OpenGL mode has no pixels to lock, as on the desktop.
bool glScreen(const SDL_Surface *surface) {
  return surface != nullptr && surface == SDL_GetVideoSurface() &&
         (surface->flags & SDL_OPENGL) != 0;
}

} // namespace

extern "C" {

// Full screen is the browser's to give: asked for here, refused by it as a mode the
// display cannot set. The canvas keeps its size; the browser scales it to the screen.
// An OpenGL mode without a WebGL context fails, as one without OpenGL on the desktop.
// The frame recorder is told the window's size.
SDL_Surface *demoSetVideoMode(int width, int height, int bpp, Uint32 flags) {
  if (flags & SDL_FULLSCREEN) {
    if (!demo_request_full_screen()) return nullptr;
  } else {
    demo_leave_full_screen();
  }
  SDL_Surface *screen =
      SDL_SetVideoMode(width, height, bpp, flags & ~Uint32(SDL_FULLSCREEN));
  if (screen != nullptr && (flags & SDL_OPENGL) != 0 && !demo_has_webgl()) return nullptr;
  if (screen) record::setWindow(screen->w, screen->h);
  return screen;
}

// Emscripten's SDL_Quit only says on standard output that it does nothing.
void demoQuit() {}

// 24- and 32-bit surfaces with the default masks, in memory; others as emscripten has
// them.
SDL_Surface *demoCreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                  Uint32 red, Uint32 green, Uint32 blue, Uint32 alpha) {
  SDL_PixelFormat *format = formatOf(depth);
  if (format == nullptr || red || green || blue || alpha || width <= 0 || height <= 0)
    return SDL_CreateRGBSurface(flags, width, height, depth, red, green, blue, alpha);
  auto *surface = static_cast<SDL_Surface *>(calloc(1, sizeof(SDL_Surface)));
  int pitch = (width * format->BytesPerPixel + 3) / 4 * 4;
  void *pixels = calloc(size_t(pitch) * size_t(height), 1);
  if (surface == nullptr || pixels == nullptr) {
    free(surface);
    free(pixels);
    return nullptr;
  }
  surface->format = format;
  surface->w = width, surface->h = height, surface->pitch = pitch;
  surface->pixels = pixels;
  surface->clip_rect = {0, 0, width, height};
  surface->refcount = 1;
  inMemory.insert(surface);
  return surface;
}

// Each pixel of the rectangle, clipped to the surface, set to the colour's bytes in
// memory order, as SDL 1.2 writes them.
int demoFillRect(SDL_Surface *surface, const SDL_Rect *rect, Uint32 colour) {
  if (inMemory.count(surface) == 0) return SDL_FillRect(surface, rect, colour);
  SDL_Rect all = {0, 0, surface->w, surface->h};
  const SDL_Rect &area = rect ? *rect : all;
  int left = std::max(area.x, 0), top = std::max(area.y, 0);
  int right = std::min(area.x + area.w, surface->w);
  int bottom = std::min(area.y + area.h, surface->h);
  int size = surface->format->BytesPerPixel;
  for (int y = top; y < bottom; ++y) {
    auto *row = static_cast<Uint8 *>(surface->pixels) + size_t(y) * surface->pitch;
    for (int x = left; x < right; ++x)
      memcpy(row + x * size, &colour, size_t(size));
  }
  return 0;
}

void demoFreeSurface(SDL_Surface *surface) {
  if (inMemory.erase(surface) == 0) {
    SDL_FreeSurface(surface);
    return;
  }
  free(surface->pixels);
  free(surface);
}

int demoLockSurface(SDL_Surface *surface) {
  if (inMemory.count(surface) || glScreen(surface)) return 0;
  return SDL_LockSurface(surface);
}

void demoUnlockSurface(SDL_Surface *surface) {
  if (inMemory.count(surface) || glScreen(surface)) return;
  SDL_UnlockSurface(surface);
}
}
