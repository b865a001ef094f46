// SPDX-License-Identifier: MIT
// picture_quad's start-up and frames with nothing around them: FreeImage's PNG decoder
// and the upload, then the tinted triangle beside the picture quad at zoom 1.
#include "bare.h"

#include <FreeImage.h>

// Decode and upload alone: the file is known to be a 24-bit PNG.
static GLuint uploadPicture() {
  FIBITMAP *dib = FreeImage_Load(FIF_PNG, "opengl.png", 0);
  if (dib == nullptr) exit(2);
  glGetError();
  glEnable(GL_TEXTURE_2D);
  GLuint id;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, GLsizei(FreeImage_GetWidth(dib)),
               GLsizei(FreeImage_GetHeight(dib)), 0, GL_BGR, GL_UNSIGNED_BYTE,
               FreeImage_GetBits(dib));
  glGetError();
  glDisable(GL_TEXTURE_2D);
  FreeImage_Unload(dib);
  return id;
}

// s, t, then x, y, z of each corner
static const GLfloat quad[4][5] = {{49 / 512.0f, 249 / 512.0f, 0.5f, 1, -6},
                                   {501 / 512.0f, 249 / 512.0f, 2.5f, 1, -6},
                                   {501 / 512.0f, 461 / 512.0f, 2.5f, -1, -6},
                                   {49 / 512.0f, 461 / 512.0f, 0.5f, -1, -6}};

int main() {
  openBareWindow();
  perspectiveState();
  GLuint texture = uploadPicture();
  return runSceneFrames([texture] {
    tintedTriangle();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor3f(1, 1, 1);
    glTranslatef(1.5f, 0, 6);
    glScalef(1, -212.0f / 452.0f, 1);
    glTranslatef(-1.5f, 0, -6);
    glBegin(GL_QUADS);
    for (const GLfloat *corner : quad) {
      glTexCoord2f(corner[0], corner[1]);
      glVertex3f(corner[2], corner[3], corner[4]);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
  });
}
