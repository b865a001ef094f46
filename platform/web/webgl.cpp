// SPDX-License-Identifier: MIT
// The texels of the desktop's glTexImage2D in the layouts WebGL 1 takes, for
// fixed_function.cpp.
#include <SDL_opengl.h>
#include <vector>

extern "C" {

// WebGL 1 takes neither sized internal formats nor blue-first rows: the texels go up as
// GL_RGB or GL_RGBA rows in the same order. A side longer than this WebGL's largest
// texture (SwiftShader's is shorter than the desktop's) is sampled down to fit, every
// so many texels, so that the picture still shows whole.
void demoTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                    GLsizei height, GLint border, GLenum format, GLenum type,
                    const void *pixels) {
  int channels = format == GL_BGR ? 3 : format == GL_BGRA ? 4 : 0;
  if (channels == 0 || type != GL_UNSIGNED_BYTE || pixels == nullptr) {
    glTexImage2D(target, level, internalFormat, width, height, border, format, type,
                 pixels);
    return;
  }
  GLint alignment = 4, largest = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  GLsizei stepX = largest > 0 ? (width + largest - 1) / largest : 1;
  GLsizei stepY = largest > 0 ? (height + largest - 1) / largest : 1;
  GLsizei toWidth = (width + stepX - 1) / stepX, toHeight = (height + stepY - 1) / stepY;
  size_t pitch = (size_t(width) * channels + alignment - 1) / alignment * alignment;
  size_t toPitch = (size_t(toWidth) * channels + alignment - 1) / alignment * alignment;
  const auto *from = static_cast<const unsigned char *>(pixels);
  std::vector<unsigned char> rgb(toPitch * size_t(toHeight));
  for (GLsizei y = 0; y < toHeight; ++y)
    for (GLsizei x = 0; x < toWidth; ++x) {
      const unsigned char *texel =
          from + size_t(y) * stepY * pitch + size_t(x) * stepX * channels;
      unsigned char *to = rgb.data() + y * toPitch + size_t(x) * channels;
      to[0] = texel[2], to[1] = texel[1], to[2] = texel[0];
      if (channels == 4) to[3] = texel[3];
    }
  GLenum plain = channels == 3 ? GL_RGB : GL_RGBA;
  glTexImage2D(target, level, GLint(plain), toWidth, toHeight, border, plain, type,
               rgb.data());
}
}
