// SPDX-License-Identifier: MIT
// The size a picture's header declares: read by FreeImage's header-only read where its
// reader has one, and here, number by number, for the formats whose readers cannot read
// the header alone and for JPEG; then held against a texture's longest side.
#include "declared_size.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

// The longest side a texture may have: GL_MAX_TEXTURE_SIZE of Mesa's software renderer
// (llvmpipe) and of most GL implementations. The reader has no GL context to ask.
static const uint64_t longestSide = 16384;

namespace {

enum class ByteOrder { bigEndian, littleEndian };

// A file read number by number, in the byte order of its format.
class ByteReader {
public:
  ByteReader(const char *path, ByteOrder order) : file(fopen(path, "rb")), order(order) {}
  ~ByteReader() {
    if (file != nullptr) fclose(file);
  }
  ByteReader(const ByteReader &) = delete;
  ByteReader &operator=(const ByteReader &) = delete;

  [[nodiscard]] bool open() const {
    return file != nullptr;
  }
  bool skip(uint64_t count) {
    if (count > uint64_t(INT64_MAX)) return false;
#ifdef _MSC_VER
    return _fseeki64(file, int64_t(count), SEEK_CUR) == 0;
#else
    return fseeko(file, off_t(count), SEEK_CUR) == 0;
#endif
  }
  // an unsigned number of `size` bytes, at most 8
  bool number(unsigned size, uint64_t &value) {
    unsigned char bytes[8];
    if (size > sizeof bytes || fread(bytes, 1, size, file) != size) return false;
    value = 0;
    for (unsigned i = 0; i < size; ++i)
      value = value << 8 | bytes[order == ByteOrder::bigEndian ? i : size - 1 - i];
    return true;
  }

private:
  FILE *file;
  ByteOrder order;
};

} // namespace

// JPEG: the frame header (SOF0 to SOF15 but DHT, JPG and DAC) before the first scan;
// what lies between markers is passed over as libjpeg passes over it.
static bool jpegSize(ByteReader &file, uint64_t &width, uint64_t &height) {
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
static bool ddsSize(ByteReader &file, uint64_t &width, uint64_t &height) {
  uint64_t magic;
  return file.number(4, magic) && magic == 0x20534444 && file.skip(8) &&
         file.number(4, height) && file.number(4, width);
}

// GIF: the first image's own size, which FreeImage allocates, not the logical screen's.
static bool gifSize(ByteReader &file, uint64_t &width, uint64_t &height) {
  uint64_t flags, block, size;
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
static bool sgiSize(ByteReader &file, uint64_t &width, uint64_t &height) {
  uint64_t magic, dimension;
  if (!file.number(2, magic) || magic != 474 || !file.skip(2) ||
      !file.number(2, dimension) || !file.number(2, width) || !file.number(2, height))
    return false;
  if (dimension == 1) height = 1;
  return true;
}

// A JPEG 2000 codestream: after SOC, the SIZ segment gives the reference grid's size and
// the picture's offset in it.
static bool codestreamSize(ByteReader &file, uint64_t &width, uint64_t &height) {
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
static bool jp2Size(ByteReader &file, uint64_t &width, uint64_t &height) {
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

// The formats whose sizes are read here: those whose readers in FreeImage cannot read
// the header alone (DDS, GIF, SGI, JPEG 2000), and JPEG, whose reader decodes the whole
// of a progressive picture for its header.
namespace {
struct SizeParser {
  FREE_IMAGE_FORMAT fif;
  ByteOrder order;
  bool (*read)(ByteReader &file, uint64_t &width, uint64_t &height);
};
} // namespace
static const SizeParser sizeParsers[] = {
    {FIF_JPEG, ByteOrder::bigEndian, jpegSize},
    {FIF_DDS, ByteOrder::littleEndian, ddsSize},
    {FIF_GIF, ByteOrder::littleEndian, gifSize},
    {FIF_SGI, ByteOrder::bigEndian, sgiSize},
    {FIF_J2K, ByteOrder::bigEndian, codestreamSize},
    {FIF_JP2, ByteOrder::bigEndian, jp2Size},
};

DeclaredSize declaredSize(FREE_IMAGE_FORMAT fif, const char *path) {
  const SizeParser *parser =
      std::find_if(std::begin(sizeParsers), std::end(sizeParsers),
                   [fif](const SizeParser &each) { return each.fif == fif; });
  uint64_t width = 0, height = 0;
  if (parser != std::end(sizeParsers)) {
    ByteReader file(path, parser->order);
    if (!file.open() || !parser->read(file, width, height)) return DeclaredSize::unknown;
  } else if (FreeImage_FIFSupportsNoPixels(fif)) {
    FIBITMAP *header = FreeImage_Load(fif, path, FIF_LOAD_NOPIXELS);
    if (header == nullptr) return DeclaredSize::headerUnreadable;
    width = FreeImage_GetWidth(header);
    height = FreeImage_GetHeight(header);
    FreeImage_Unload(header);
  } else {
    return DeclaredSize::unknown;
  }
  return width > longestSide || height > longestSide ? DeclaredSize::tooLarge
                                                     : DeclaredSize::fits;
}
