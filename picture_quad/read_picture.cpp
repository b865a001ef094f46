#include "read_picture.h"

#include <cstdint>
#include <cstdio>

// FreeImage compares its signatures even with a file that holds no byte (an empty file,
// a directory) and so decides on bytes that nothing wrote; such a file is not given to
// it, and reads as a file of the format its name says that cannot be read.
static bool holdsBytes(const char *path) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return false;
  bool any = fgetc(file) != EOF;
  fclose(file);
  return any;
}

// Formats whose readers in FreeImage 3.18 overrun memory on broken files and that are
// rarely a texture's: X pixmaps, Photoshop documents and the netpbm family (one reader).
// They read as formats that cannot be read.
static bool refused(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
  case FIF_XPM:
  case FIF_PSD:
  case FIF_PBM:
  case FIF_PBMRAW:
  case FIF_PGM:
  case FIF_PGMRAW:
  case FIF_PPM:
  case FIF_PPMRAW: return true;
  default: return false;
  }
}

// Other depths become 24-bit; greyscale of 16 bits goes through 8 bits and other kinds
// of numbers are scaled to 8 bits. Null when no conversion applies.
static FIBITMAP *convertTo24Bits(FIBITMAP *dib) {
  FIBITMAP *converted = FreeImage_ConvertTo24Bits(dib);
  if (converted != nullptr) return converted;
  FIBITMAP *grey = FreeImage_ConvertTo8Bits(dib);
  if (grey == nullptr) grey = FreeImage_ConvertToStandardType(dib, TRUE);
  if (grey == nullptr) return nullptr;
  converted = FreeImage_ConvertTo24Bits(grey);
  FreeImage_Unload(grey);
  return converted;
}

int readPicture(const char *path, FIBITMAP **picture) {
  bool bytes = holdsBytes(path);
  // the contents decide first
  FREE_IMAGE_FORMAT fif = bytes ? FreeImage_GetFileType(path, 0) : FIF_UNKNOWN;
  if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path);
  if (fif == FIF_UNKNOWN) return 1;
  if (!FreeImage_FIFSupportsReading(fif) || refused(fif) || !bytes) return 2;
  FIBITMAP *dib = FreeImage_Load(fif, path, 0);
  if (dib == nullptr) return 2;
  if (!FreeImage_HasPixels(dib) || FreeImage_GetWidth(dib) == 0 ||
      FreeImage_GetHeight(dib) == 0) {
    FreeImage_Unload(dib);
    return 3;
  }
  if (FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 24) {
    FIBITMAP *converted = convertTo24Bits(dib);
    FreeImage_Unload(dib);
    if (converted == nullptr) return 3;
    dib = converted;
  }
  // the upload reads rows of 3-byte pixels padded to 4 bytes, which FreeImage's own row
  // length, worked out in 32 bits, falls short of for absurd widths
  if (FreeImage_GetPitch(dib) != (uint64_t(FreeImage_GetWidth(dib)) * 3 + 3) / 4 * 4) {
    FreeImage_Unload(dib);
    return 3;
  }
  *picture = dib;
  return 0;
}
