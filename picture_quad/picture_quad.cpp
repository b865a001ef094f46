// SPDX-License-Identifier: MIT
// picture_quad: the coloured triangle beside a quad that shows part of "opengl.png",
// which grows smoothly while Up is held and shrinks while Down is held.
// Adds to tinted_shapes: a texture read from a file, a per-frame update, and a generated
// test picture written to "archivo.png" when Return is released.
// Keys: Up and Down zoom, Return (on release) saves the test picture, Escape quits.
#include "demo.h"
#include "read_picture.h"

#include <FreeImage.h>
#include <SDL_opengl.h>
#include <cstdlib>
#include <cstring>

static GLuint pictureTexture = 0; // the texture made from "opengl.png"
static float pictureAspect = 0;   // height over width of the framed rectangle, negated
static float zoomScale = 1.0f;    // the picture's current scale factor
static float zoomSpeed = 0.0f;    // hundredths added to zoomScale per frame

// The texel rectangle shown on the quad, in 512ths of the picture: columns 49 to 501,
// rows 249 to 461 counted from the bottom.
static const float leftS = 49 / 512.0f, rightS = 501 / 512.0f;
static const float topT = 249 / 512.0f, bottomT = 461 / 512.0f;

static GLuint loadTexture() {
  FIBITMAP *dib = nullptr;
  if (int failure = readPicture("opengl.png", &dib)) exit(failure);
  BYTE *bits = FreeImage_GetBits(dib);
  unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  pictureAspect = -212.0f / 452.0f; // negative: the quad's t runs downwards
  glGetError();
  glEnable(GL_TEXTURE_2D);
  GLuint id;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // rows bottom first, padded to 4 bytes as GL's default unpack alignment expects
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, GLsizei(width), GLsizei(height), 0, GL_BGR,
               GL_UNSIGNED_BYTE, bits);
  glGetError();
  glDisable(GL_TEXTURE_2D);
  FreeImage_Unload(dib);
  return id;
}

// Writes a generated picture the size of the current mode: a fill of pixel value 255
// with a 10 x 10 square of value 0 near the top-left corner.
static void saveTestImage() {
  SDL_Surface *screen = SDL_GetVideoSurface();
  SDL_LockSurface(screen);
  int w = screen->w, h = screen->h; // the current mode's size
  SDL_Surface *surface = SDL_CreateRGBSurface(0, w, h, 24, 0, 0, 0, 0);
  FIBITMAP *image = FreeImage_Allocate(w, h, 24, 0, 0, 0);
  if (surface != nullptr && image != nullptr) {
    SDL_FillRect(surface, nullptr, 255);
    SDL_Rect square = {10, 10, 10, 10};
    SDL_FillRect(surface, &square, 0);
    // the surface's top row becomes the bitmap's last, which FreeImage writes first
    const Uint8 *pixels = static_cast<const Uint8 *>(surface->pixels);
    for (int y = 0; y < h; ++y)
      memcpy(FreeImage_GetScanLine(image, h - 1 - y), pixels + size_t(y) * surface->pitch,
             size_t(w) * 3);
    FreeImage_Save(FIF_PNG, image, "archivo.png", 0);
  }
  SDL_UnlockSurface(screen);
  SDL_FreeSurface(surface);
  FreeImage_Unload(image);
}

static void onKeyDown(const SDL_Event &event) {
  switch (event.key.keysym.sym) {
  case SDLK_UP: zoomSpeed += 1; break;
  case SDLK_DOWN: zoomSpeed -= 1; break;
  default: break;
  }
}

static void onKeyUp(const SDL_Event &event) {
  switch (event.key.keysym.sym) {
  case SDLK_RETURN: saveTestImage(); break;
  case SDLK_UP: zoomSpeed -= 1; break;
  case SDLK_DOWN: zoomSpeed += 1; break;
  default: break;
  }
}

static void updateZoom() {
  // the float 0.01 widened, the sum worked out in double, then stored as a float
  zoomScale = static_cast<float>(zoomScale + zoomSpeed * double(0.01f));
}

static void drawScene() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity(); // back to the camera: otherwise each frame's moves add to the last
  glBegin(GL_TRIANGLES);
  glColor3f(1.0f, 0.0f, 0.0f);
  glVertex3f(-1.5f, 1.0f, -6.0f);
  glColor3f(0.0f, 1.0f, 0.0f);
  glVertex3f(-2.5f, -1.0f, -6.0f);
  glColor3f(0.0f, 0.0f, 1.0f);
  glVertex3f(-0.5f, -1.0f, -6.0f);
  glEnd();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, pictureTexture);
  glColor3f(1.0f, 1.0f, 1.0f); // white lets the texels show in their own colours
  // scale about the quad's centre; the negative y factor turns the picture upright
  glTranslatef(1.5f, 0.0f, 6.0f);
  glScalef(zoomScale, pictureAspect * zoomScale, 1.0f);
  glTranslatef(-1.5f, 0.0f, -6.0f);
  glBegin(GL_QUADS);
  glTexCoord2f(leftS, topT);
  glVertex3f(0.5f, 1.0f, -6.0f);
  glTexCoord2f(rightS, topT);
  glVertex3f(2.5f, 1.0f, -6.0f);
  glTexCoord2f(rightS, bottomT);
  glVertex3f(2.5f, -1.0f, -6.0f);
  glTexCoord2f(leftS, bottomT);
  glVertex3f(0.5f, -1.0f, -6.0f);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

int main(int, char **) {
  if (!openWindow()) return 1;
  initScene();
  pictureTexture = loadTexture();
  FrameHandlers handlers = {};
  handlers.onKeyDown = onKeyDown;
  handlers.onKeyUp = onKeyUp;
  handlers.updateFrame = updateZoom;
  handlers.drawFrame = drawScene;
  return runFrameLoop(handlers);
}
