// SPDX-License-Identifier: MIT
// picture_quad's picture reader: tells the format of the file, refuses the readers that
// FreeImage cannot run safely and the pictures too large for a texture, then decodes the
// picture and makes it the 24-bit rows that the upload reads.
#include "read_picture.h"

#include "declared_size.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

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

// Formats whose readers in FreeImage 3.18 overrun memory on broken files (X pixmaps,
// Photoshop documents, the netpbm family (one reader), Targa, TIFF, Windows icons,
// Radiance HDR, JPEG XR), or cannot tell a picture's size before they allocate all of it
// and take seconds and gigabytes over a few bytes that declare a huge one (X bitmaps,
// Amiga IFF, MNG and JNG, Mac PICT), or can read a broken header for minutes (OpenEXR).
// They read as formats that cannot be read.
static const FREE_IMAGE_FORMAT refusedFormats[] = {
    FIF_XPM,    FIF_PSD,   FIF_PBM,  FIF_PBMRAW, FIF_PGM, FIF_PGMRAW, FIF_PPM,
    FIF_PPMRAW, FIF_TARGA, FIF_TIFF, FIF_ICO,    FIF_HDR, FIF_JXR,    FIF_XBM,
    FIF_IFF,    FIF_MNG,   FIF_JNG,  FIF_PICT,   FIF_EXR};

static bool refused(FREE_IMAGE_FORMAT fif) {
  return std::find(std::begin(refusedFormats), std::end(refusedFormats), fif) !=
         std::end(refusedFormats);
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

PictureStatus readPicture(const char *path, FIBITMAP **picture) {
  // the format: the contents decide first, then the name
  bool bytes = holdsBytes(path);
  FREE_IMAGE_FORMAT fif = bytes ? FreeImage_GetFileType(path, 0) : FIF_UNKNOWN;
  if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path);
  if (fif == FIF_UNKNOWN) return formatUnknown;
  // a reader that can and may read it, and bytes for it to read
  if (!FreeImage_FIFSupportsReading(fif) || refused(fif) || !bytes)
    return pictureUnreadable;
  // FreeImage allocates, and mostly decodes, all that a header declares before it finds
  // the pixels missing: a picture no texture can hold is refused before that
  DeclaredSize size = declaredSize(fif, path);
  if (size == DeclaredSize::headerUnreadable) return pictureUnreadable;
  if (size == DeclaredSize::tooLarge) return pictureUnusable;
  // the load
  FIBITMAP *dib = FreeImage_Load(fif, path, 0);
  if (dib == nullptr) return pictureUnreadable;
  if (!FreeImage_HasPixels(dib) || FreeImage_GetWidth(dib) == 0 ||
      FreeImage_GetHeight(dib) == 0) {
    FreeImage_Unload(dib);
    return pictureUnusable;
  }
  // the conversion
  if (FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 24) {
    FIBITMAP *converted = convertTo24Bits(dib);
    FreeImage_Unload(dib);
    if (converted == nullptr) return pictureUnusable;
    dib = converted;
  }
  // the upload reads rows of 3-byte pixels padded to 4 bytes, which FreeImage's own row
  // length, worked out in 32 bits, falls short of for absurd widths
  if (FreeImage_GetPitch(dib) != (uint64_t(FreeImage_GetWidth(dib)) * 3 + 3) / 4 * 4) {
    FreeImage_Unload(dib);
    return pictureUnusable;
  }
  *picture = dib;
  return pictureRead;
}
