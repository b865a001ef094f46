// SPDX-License-Identifier: MIT
// Paints the sample picture for picture_quad: a 512 x 512, 24-bit landscape whose scene
// fills the rectangle the quad shows (columns 49 to 501, rows 249 to 461 from the
// bottom): sky above, meadow below, the sun on the left, a tree on the right.
// Usage: make_sample_picture FILE.png
#include <FreeImage.h>
#include <cmath>
#include <cstdio>

namespace {

struct Colour {
  double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// a repeatable pseudo-random number in [0, 1) for a cell of the meadow
double hash(int x, int y) {
  unsigned n = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
  n = (n ^ (n >> 13)) * 1274126177u;
  return (n ^ (n >> 16)) % 10000 / 10000.0;
}

// The scene at (x, y): pixels of the framed rectangle, x right and y up, 452 x 212.
Colour scene(double x, double y) {
  const Colour zenith = {38, 84, 168}, horizon = {250, 196, 150};
  Colour c = mix(horizon, zenith, (y - 80) / 132);
  double sun = std::hypot(x - 92, y - 160);
  c = mix(c, {255, 236, 170}, 0.55 * std::exp(-sun / 30)); // glow
  if (sun < 22) c = {255, 232, 120};

  double ridge = 112 + 26 * std::sin(x * 0.021 + 1.3) + 13 * std::sin(x * 0.057 + 0.4) +
                 5 * std::sin(x * 0.13);
  if (y < ridge) // snow on the peaks
    c = y > 128 ? Colour{236, 240, 248}
                : mix({96, 106, 150}, {128, 136, 176}, (y - 60) / 80);

  double hill = 64 + 15 * std::sin(x * 0.012 + 2.0) + 7 * std::sin(x * 0.035 + 0.7);
  if (y < hill) {
    c = mix({48, 118, 52}, {106, 174, 82}, y / hill);
    int cx = int(x / 6), cy = int(y / 6);
    double fx = x - (cx * 6 + 3), fy = y - (cy * 6 + 3);
    if (y < 34 && hash(cx, cy) < 0.22 && fx * fx + fy * fy < 2.2)
      c = hash(cy, cx) < 0.5 ? Colour{250, 226, 70} : Colour{240, 240, 250}; // flowers
  }

  // a red house in the middle, a tree on the right
  if (x > 226 && x < 268 && y > 44 && y < 72) c = {186, 52, 40};
  if (x > 242 && x < 252 && y > 44 && y < 60) c = {90, 56, 34};
  if (y >= 72 && y < 72 + (21 - std::fabs(x - 247)) * 0.9) c = {88, 40, 34};
  if (x > 382 && x < 392 && y > 38 && y < 80) c = {96, 62, 36};
  double crown = std::hypot(x - 387, y - 100);
  if (crown < 30) c = mix({30, 92, 42}, {72, 140, 64}, (y - 80 - (x - 387) * 0.3) / 60);
  return c;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
    return 2;
  }
  const int size = 512, left = 49, bottom = 249, width = 452, height = 212, samples = 4;
  FIBITMAP *image = FreeImage_Allocate(size, size, 24);
  for (int row = 0; row < size; ++row) { // FreeImage rows run from the bottom up
    BYTE *pixel = FreeImage_GetScanLine(image, row);
    for (int column = 0; column < size; ++column, pixel += 3) {
      Colour sum = {0, 0, 0};
      for (int i = 0; i < samples * samples; ++i) {
        int across = i % samples, up = i / samples;
        double x = column - left + (across + 0.5) / samples;
        double y = row - bottom + (up + 0.5) / samples;
        bool inside = x >= 0 && x < width && y >= 0 && y < height;
        Colour c = inside ? scene(x, y) : Colour{32, 32, 40}; // a dark mat around it
        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
      }
      const double n = samples * samples;
      pixel[FI_RGBA_RED] = BYTE(std::lround(sum.r / n));
      pixel[FI_RGBA_GREEN] = BYTE(std::lround(sum.g / n));
      pixel[FI_RGBA_BLUE] = BYTE(std::lround(sum.b / n));
    }
  }
  bool saved = FreeImage_Save(FIF_PNG, image, argv[1], 0);
  FreeImage_Unload(image);
  return saved ? 0 : 1;
}
