#include "read_picture.h"

#include <cstdio>
#include <cstring>

// FreeImage's readers look at a whole signature or header even where the file ends
// first; what the file cannot fill is zeroed, so that they never decide on bytes that
// nothing wrote.
static unsigned DLL_CALLCONV readZeroFilled(void *buffer, unsigned size, unsigned count,
                                            fi_handle file) {
  size_t wanted = size_t(size) * count;
  size_t got = fread(buffer, 1, wanted, static_cast<FILE *>(file));
  memset(static_cast<BYTE *>(buffer) + got, 0, wanted - got);
  return size == 0 ? 0 : unsigned(got / size);
}

static unsigned DLL_CALLCONV writeNothing(void *, unsigned, unsigned, fi_handle) {
  return 0;
}

static int DLL_CALLCONV seekFile(fi_handle file, long offset, int origin) {
  return fseek(static_cast<FILE *>(file), offset, origin);
}

static long DLL_CALLCONV tellFile(fi_handle file) {
  return ftell(static_cast<FILE *>(file));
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

// The format from the contents first, then from the name; the decoded picture or null.
static FIBITMAP *load(const char *path, FILE *file, int *failure) {
  FreeImageIO io = {readZeroFilled, writeNothing, seekFile, tellFile};
  FREE_IMAGE_FORMAT fif =
      file != nullptr ? FreeImage_GetFileTypeFromHandle(&io, file, 0) : FIF_UNKNOWN;
  if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(path);
  *failure = fif == FIF_UNKNOWN ? 1 : 2;
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif) || file == nullptr)
    return nullptr;
  rewind(file);
  return FreeImage_LoadFromHandle(fif, &io, file, 0);
}

int readPicture(const char *path, FIBITMAP **picture) {
  FILE *file = fopen(path, "rb");
  int failure = 0;
  FIBITMAP *dib = load(path, file, &failure);
  if (file != nullptr) fclose(file);
  if (dib == nullptr) return failure;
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
