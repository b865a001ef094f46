// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to picture_quad's picture reader. They are written to a file
// named as the picture the program reads, so that the contents and then the name decide
// the format as they do there; a picture that is read must hold what the upload reads.
#include "read_picture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string folder;

static void removeFolder() {
  unlink((folder + "/opengl.png").c_str());
  rmdir(folder.c_str());
}

static std::string picturePath() {
  const char *memory = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
  std::string name = std::string(memory) + "/read_picture_fuzzer.XXXXXX";
  if (mkdtemp(name.data()) == nullptr) abort();
  folder = name;
  atexit(removeFolder);
  return folder + "/opengl.png";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = picturePath();
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0)
    abort();

  FIBITMAP *picture = nullptr;
  if (readPicture(path.c_str(), &picture) != 0) return 0;
  // what glTexImage2D reads: height rows of 3-byte pixels, padded to 4 bytes
  size_t width = FreeImage_GetWidth(picture), height = FreeImage_GetHeight(picture);
  size_t pitch = FreeImage_GetPitch(picture);
  const BYTE *bits = FreeImage_GetBits(picture);
  if (bits == nullptr || width == 0 || height == 0 || FreeImage_GetBPP(picture) != 24 ||
      pitch != (width * 3 + 3) / 4 * 4)
    abort();
  unsigned sum = 0;
  for (size_t at = 0; at < pitch * (height - 1) + width * 3; ++at)
    sum += bits[at];
  volatile unsigned used = sum;
  (void)used;
  FreeImage_Unload(picture);
  return 0;
}
