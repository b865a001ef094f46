#include "read_picture.h"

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
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path, 0); // the contents decide first
  if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path);
  if (fif == FIF_UNKNOWN) return 1;
  if (!FreeImage_FIFSupportsReading(fif)) return 2;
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
  *picture = dib;
  return 0;
}
