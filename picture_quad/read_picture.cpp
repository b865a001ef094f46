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

// Formats whose readers in FreeImage 3.18 overrun memory on broken files (X pixmaps,
// Photoshop documents, the netpbm family (one reader), Targa, TIFF, Windows icons,
// Radiance HDR, JPEG XR), or cannot tell a picture's size before they allocate all of it
// and take seconds and gigabytes over a few bytes that declare a huge one (X bitmaps,
// Amiga IFF, MNG and JNG, Mac PICT), or can read a broken header for minutes (OpenEXR).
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
  case FIF_PPMRAW:
  case FIF_TARGA:
  case FIF_TIFF:
  case FIF_ICO:
  case FIF_HDR:
  case FIF_JXR:
  case FIF_XBM:
  case FIF_IFF:
  case FIF_MNG:
  case FIF_JNG:
  case FIF_PICT:
  case FIF_EXR: return true;
  default: return false;
  }
}

// The longest side a texture may have: GL_MAX_TEXTURE_SIZE of Mesa's software renderer
// (llvmpipe) and of most GL implementations. The reader has no GL context to ask.
static const uint64_t longestSide = 16384;

namespace {

// A file read number by number, in the byte order of its format.
class Header {
public:
  explicit Header(const char *path) : file(fopen(path, "rb")) {}
  ~Header() {
    if (file != nullptr) fclose(file);
  }
  Header(const Header &) = delete;
  Header &operator=(const Header &) = delete;

  [[nodiscard]] bool open() const {
    return file != nullptr;
  }
  bool skip(uint64_t count) {
    return count <= uint64_t(INT64_MAX) && fseeko(file, off_t(count), SEEK_CUR) == 0;
  }
  // an unsigned number of `size` bytes, at most 8
  bool number(unsigned size, uint64_t &value) {
    unsigned char bytes[8];
    if (size > sizeof bytes || fread(bytes, 1, size, file) != size) return false;
    value = 0;
    for (unsigned i = 0; i < size; ++i)
      value = value << 8 | bytes[bigEndian ? i : size - 1 - i];
    return true;
  }
  bool bigEndian = true;

private:
  FILE *file;
};

} // namespace

// JPEG: the frame header (SOF0 to SOF15 but DHT, JPG and DAC) before the first scan;
// what lies between markers is passed over as libjpeg passes over it.
static bool jpegSize(Header &file, uint64_t &width, uint64_t &height) {
  uint64_t start, byte = 0, length, precision;
  if (!file.number(2, start) || start != 0xFFD8) return false;
  for (;;) {
    do {
      while (byte != 0xFF)
        if (!file.number(1, byte)) return false;
      while (byte == 0xFF)
        if (!file.number(1, byte)) return false;
    } while (byte == 0); // FF 00 stands for a data byte
    uint64_t marker = byte;
    byte = 0;
    if (marker == 0xD9 || marker == 0xDA) return false; // the end, or a scan first
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
    if (!file.number(2, length) || length < 2) return false;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
        marker != 0xCC)
      return file.number(1, precision) && file.number(2, height) && file.number(2, width);
    if (!file.skip(length - 2)) return false;
  }
}

// DDS: after "DDS ", the surface description's size, flags, height and width.
static bool ddsSize(Header &file, uint64_t &width, uint64_t &height) {
  uint64_t magic;
  file.bigEndian = false;
  return file.number(4, magic) && magic == 0x20534444 && file.skip(8) &&
         file.number(4, height) && file.number(4, width);
}

// GIF: the first image's own size, which FreeImage allocates, not the logical screen's.
static bool gifSize(Header &file, uint64_t &width, uint64_t &height) {
  uint64_t flags, block, size;
  file.bigEndian = false;
  if (!file.skip(10) || !file.number(1, flags) || !file.skip(2)) return false;
  if ((flags & 0x80) != 0 && !file.skip(3 << ((flags & 7) + 1))) return false;
  for (;;) {
    if (!file.number(1, block)) return false;
    if (block == 0x2C)
      return file.skip(4) && file.number(2, width) && file.number(2, height);
    if (block != 0x21 || !file.skip(1)) return false; // an extension, past its label
    do {
      if (!file.number(1, size) || !file.skip(size)) return false;
    } while (size != 0);
  }
}

// SGI: after the magic number, storage and bytes per channel, the dimension and the x and
// y sizes; a picture of one dimension is one row.
static bool sgiSize(Header &file, uint64_t &width, uint64_t &height) {
  uint64_t magic, dimension;
  if (!file.number(2, magic) || magic != 474 || !file.skip(2) ||
      !file.number(2, dimension) || !file.number(2, width) || !file.number(2, height))
    return false;
  if (dimension == 1) height = 1;
  return true;
}

// A JPEG 2000 codestream: after SOC, the SIZ segment gives the reference grid's size and
// the picture's offset in it.
static bool codestreamSize(Header &file, uint64_t &width, uint64_t &height) {
  uint64_t marker, length, right, bottom, left, top;
  if (!file.number(2, marker) || marker != 0xFF4F) return false;
  for (;;) {
    if (!file.number(2, marker) || (marker >> 8) != 0xFF || !file.number(2, length) ||
        length < 2)
      return false;
    if (marker == 0xFF51) break;
    if (!file.skip(length - 2)) return false;
  }
  if (!file.skip(2) || !file.number(4, right) || !file.number(4, bottom) ||
      !file.number(4, left) || !file.number(4, top) || left >= right || top >= bottom)
    return false;
  width = right - left;
  height = bottom - top;
  return true;
}

// JP2: the codestream in the first contiguous codestream box ("jp2c") at the top level.
static bool jp2Size(Header &file, uint64_t &width, uint64_t &height) {
  for (;;) {
    uint64_t length, type, header = 8;
    if (!file.number(4, length) || !file.number(4, type)) return false;
    if (length == 1) {
      if (!file.number(8, length)) return false;
      header = 16;
    }
    if (type == 0x6A703263) return codestreamSize(file, width, height);
    if (length < header || !file.skip(length - header)) return false; // 0: the last box
  }
}

// What the header says before any pixel is read: 3 when it declares a picture larger than
// a texture may be, 2 when FreeImage's reader cannot read the header alone (its full read
// would first allocate what such a header declares), else 0. The size is read by
// FreeImage with FIF_LOAD_NOPIXELS where its reader reads the header alone, here for the
// formats whose readers cannot (DDS, GIF, SGI, JPEG 2000), and for JPEG, whose reader
// decodes the whole of a progressive picture for its header. Where it cannot be told,
// the full read decides.
static int headerStatus(FREE_IMAGE_FORMAT fif, const char *path) {
  bool (*read)(Header &, uint64_t &, uint64_t &) = nullptr;
  switch (fif) {
  case FIF_JPEG: read = jpegSize; break;
  case FIF_DDS: read = ddsSize; break;
  case FIF_GIF: read = gifSize; break;
  case FIF_SGI: read = sgiSize; break;
  case FIF_J2K: read = codestreamSize; break;
  case FIF_JP2: read = jp2Size; break;
  default: break;
  }
  uint64_t width = 0, height = 0;
  if (read != nullptr) {
    Header file(path);
    if (!file.open() || !read(file, width, height)) return 0;
  } else if (FreeImage_FIFSupportsNoPixels(fif)) {
    FIBITMAP *header = FreeImage_Load(fif, path, FIF_LOAD_NOPIXELS);
    if (header == nullptr) return 2;
    width = FreeImage_GetWidth(header);
    height = FreeImage_GetHeight(header);
    FreeImage_Unload(header);
  }
  return width > longestSide || height > longestSide ? 3 : 0;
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
  // FreeImage allocates, and mostly decodes, all that a header declares before it finds
  // the pixels missing: a picture no texture can hold is refused before that
  if (int status = headerStatus(fif, path)) return status;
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
