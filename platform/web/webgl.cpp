// What the desktop's GL does that WebGL 1 does not, done with what it has; beneath.h
// sends the programs' calls here.
#include <SDL_opengl.h>
#include <vector>

extern "C" {

// WebGL 1 has no GL_CLAMP; with no border texels it samples as clamping to the edge.
void demoTexParameteri(GLenum target, GLenum name, GLint value) {
  if ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && value == GL_CLAMP)
    value = GL_CLAMP_TO_EDGE;
  glTexParameteri(target, name, value);
}

// WebGL 1 takes neither sized internal formats nor blue-first rows: the texels go up as
// GL_RGB or GL_RGBA rows in the same order, with the same padding.
void demoTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                    GLsizei height, GLint border, GLenum format, GLenum type,
                    const void *pixels) {
  int channels = format == GL_BGR ? 3 : format == GL_BGRA ? 4 : 0;
  if (channels == 0 || type != GL_UNSIGNED_BYTE || pixels == nullptr) {
    glTexImage2D(target, level, internalFormat, width, height, border, format, type,
                 pixels);
    return;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  size_t row = size_t(width) * channels;
  size_t pitch = (row + alignment - 1) / alignment * alignment;
  const auto *from = static_cast<const unsigned char *>(pixels);
  std::vector<unsigned char> rgb(pitch * size_t(height));
  for (GLsizei y = 0; y < height; ++y)
    for (size_t x = 0; x < row; x += channels) {
      const unsigned char *texel = from + y * pitch + x;
      unsigned char *to = rgb.data() + y * pitch + x;
      to[0] = texel[2], to[1] = texel[1], to[2] = texel[0];
      if (channels == 4) to[3] = texel[3];
    }
  GLenum plain = channels == 3 ? GL_RGB : GL_RGBA;
  glTexImage2D(target, level, GLint(plain), width, height, border, plain, type,
               rgb.data());
}
}
