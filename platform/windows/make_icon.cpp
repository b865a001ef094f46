// SPDX-License-Identifier: MIT
// make_icon FILE.ico: draws the demos' icon, the triangle of tinted_shapes with its red,
// green and blue corners blended across it on a dark grey rounded square, at the sizes
// Windows shows, and writes them as one icon file of PNG pictures.
#include <FreeImage.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int sizes[] = {16, 24, 32, 48, 64, 256};
const int samples = 4; // per pixel and axis
const float grey = 0.3f;

struct Colour {
  float red, green, blue, alpha;
};

// what covers the point (x, y) of the unit square, y downwards
Colour sample(float x, float y) {
  // the rounded square: corners of radius 0.2
  float dx = std::fmax(std::fabs(x - 0.5f) - 0.3f, 0.0f);
  float dy = std::fmax(std::fabs(y - 0.5f) - 0.3f, 0.0f);
  if (dx * dx + dy * dy > 0.04f) {
    return {0, 0, 0, 0};
  }
  // the triangle's corners: red at the top, green bottom left, blue bottom right
  const float ax = 0.5f, ay = 0.14f, bx = 0.12f, by = 0.84f, cx = 0.88f, cy = 0.84f;
  float area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
  float red = ((bx - x) * (cy - y) - (cx - x) * (by - y)) / area;
  float green = ((cx - x) * (ay - y) - (ax - x) * (cy - y)) / area;
  float blue = 1 - red - green;
  if (red < 0 || green < 0 || blue < 0) {
    return {grey, grey, grey, 1};
  }
  return {red, green, blue, 1};
}

// the icon at size × size pixels, as a PNG file's bytes
std::vector<BYTE> drawn(int size) {
  FIBITMAP *bitmap = FreeImage_Allocate(size, size, 32);
  for (int row = 0; row < size; ++row) {
    BYTE *pixel = FreeImage_GetScanLine(bitmap, size - 1 - row); // bottom-up
    for (int column = 0; column < size; ++column, pixel += 4) {
      Colour sum = {0, 0, 0, 0};
      for (int i = 0; i < samples; ++i) {
        for (int j = 0; j < samples; ++j) {
          Colour c = sample((float(column) + (float(j) + 0.5f) / samples) / float(size),
                            (float(row) + (float(i) + 0.5f) / samples) / float(size));
          sum = {sum.red + c.red * c.alpha, sum.green + c.green * c.alpha,
                 sum.blue + c.blue * c.alpha, sum.alpha + c.alpha};
        }
      }
      float alpha = sum.alpha / (samples * samples);
      float covered = sum.alpha > 0 ? sum.alpha : 1; // straight, not premultiplied
      pixel[FI_RGBA_RED] = static_cast<BYTE>(std::lround(255 * sum.red / covered));
      pixel[FI_RGBA_GREEN] = static_cast<BYTE>(std::lround(255 * sum.green / covered));
      pixel[FI_RGBA_BLUE] = static_cast<BYTE>(std::lround(255 * sum.blue / covered));
      pixel[FI_RGBA_ALPHA] = static_cast<BYTE>(std::lround(255 * alpha));
    }
  }
  FIMEMORY *memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, PNG_Z_BEST_COMPRESSION);
  BYTE *data = nullptr;
  DWORD length = 0;
  FreeImage_AcquireMemory(memory, &data, &length);
  std::vector<BYTE> png(data, data + length);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(bitmap);
  return png;
}

void put16(std::vector<BYTE> &out, unsigned value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}

void put32(std::vector<BYTE> &out, unsigned value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon FILE.ico\n");
    return 2;
  }
  const unsigned count = sizeof sizes / sizeof sizes[0];
  std::vector<BYTE> file;
  put16(file, 0); // the icon file's header: reserved, type 1 (icon), count
  put16(file, 1);
  put16(file, count);
  std::vector<BYTE> pictures;
  unsigned offset = 6 + 16 * count;
  for (int size : sizes) {
    std::vector<BYTE> png = drawn(size);
    file.push_back(static_cast<BYTE>(size % 256)); // 0 stands for 256
    file.push_back(static_cast<BYTE>(size % 256));
    file.push_back(0); // no palette
    file.push_back(0);
    put16(file, 1);  // planes
    put16(file, 32); // bits per pixel
    put32(file, static_cast<unsigned>(png.size()));
    put32(file, offset + static_cast<unsigned>(pictures.size()));
    pictures.insert(pictures.end(), png.begin(), png.end());
  }
  file.insert(file.end(), pictures.begin(), pictures.end());
  FILE *out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
