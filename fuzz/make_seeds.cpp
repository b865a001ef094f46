// SPDX-License-Identifier: MIT
// Writes the fuzzer's seed pictures into a folder: a small picture of an odd width in
// every format, depth and kind of number that FreeImage writes, so that fuzzing starts
// inside each of those readers.
// Usage: make_seeds FOLDER
#include <FreeImage.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The picture may be null where a conversion failed; main skips saving such an entry. The name
// becomes part of the seed's file name.
struct Variant {
  const char *name;
  FIBITMAP *picture;
};

// Red rises with x, green with y, and blue alternates between 0 and 200 like a chessboard. The
// caller unloads the result.
FIBITMAP *paint() {
  const int width = 33, height = 33; // small, odd, and square for ICO
  FIBITMAP *picture = FreeImage_Allocate(width, height, 24);
  for (int y = 0; y < height; ++y) {
    // Fetched anew for each row, since rows are padded to 4 bytes: 33 pixels take 99 bytes but the
    // pitch is 100.
    BYTE *pixel = FreeImage_GetScanLine(picture, y);
    for (int x = 0; x < width; ++x, pixel += 3) {
      // Dividing by width - 1 makes the last column exactly 255; x = 16 gives 4080 / 32 = 127.
      pixel[FI_RGBA_RED] = BYTE(x * 255 / (width - 1));
      pixel[FI_RGBA_GREEN] = BYTE(y * 255 / (height - 1));
      pixel[FI_RGBA_BLUE] = BYTE((x + y) % 2 * 200);
    }
  }
  return picture;
}

// Each entry is a bitmap of its own, because main unloads them one by one; colour is cloned for
// "24bit" and stays the caller's.
std::vector<Variant> variants(FIBITMAP *colour) {
  FIBITMAP *grey = FreeImage_ConvertToGreyscale(colour);
  FIBITMAP *alpha = FreeImage_ConvertTo32Bits(colour);
  // Alpha wraps at 256, so x + y = 7 gives 280 - 256 = 24. It must be filled in before the rgba16
  // and rgbaf variants are converted from it.
  for (int y = 0; y < int(FreeImage_GetHeight(alpha)); ++y) {
    BYTE *pixel = FreeImage_GetScanLine(alpha, y);
    for (int x = 0; x < int(FreeImage_GetWidth(alpha)); ++x, pixel += 4)
      pixel[FI_RGBA_ALPHA] = BYTE(40 * (x + y));
  }
  return {
      {"1bit", FreeImage_Threshold(grey, 128)},
      {"4bit", FreeImage_ConvertTo4Bits(colour)},
      {"grey", FreeImage_Clone(grey)},
      {"palette", FreeImage_ColorQuantizeEx(colour, FIQ_WUQUANT, 6)},
      {"16bit", FreeImage_ConvertTo16Bits565(colour)},
      {"24bit", FreeImage_Clone(colour)},
      {"alpha", alpha},
      {"grey16", FreeImage_ConvertToType(grey, FIT_UINT16)},
      {"rgb16", FreeImage_ConvertToType(colour, FIT_RGB16)},
      {"rgba16", FreeImage_ConvertToType(alpha, FIT_RGBA16)},
      {"float", FreeImage_ConvertToType(grey, FIT_FLOAT)},
      {"rgbf", FreeImage_ConvertToType(colour, FIT_RGBF)},
      {"rgbaf", FreeImage_ConvertToType(alpha, FIT_RGBAF)},
  };
}

bool writable(FREE_IMAGE_FORMAT fif, FIBITMAP *picture) {
  if (fif == FIF_JXR) return false; // its writer overruns memory in jxrlib
  if (fif == FIF_PSD) return false; // its writer overruns memory on 1-bit pictures
  FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture);
  if (!FreeImage_FIFSupportsWriting(fif) || !FreeImage_FIFSupportsExportType(fif, type))
    return false;
  // Depth is only a question for standard bitmaps; for the other types the export type settles it.
  return type != FIT_BITMAP ||
         FreeImage_FIFSupportsExportBPP(fif, int(FreeImage_GetBPP(picture)));
}

std::string contents(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  FIBITMAP *colour = paint();
  // Holds whole file contents, so a seed is dropped only when its bytes equal an earlier one's.
  std::set<std::string> written; // several formats share a writer

  for (const Variant &variant : variants(colour)) {
    for (int fif = 0; fif < FreeImage_GetFIFCount(); ++fif) {
      auto format = FREE_IMAGE_FORMAT(fif);
      if (variant.picture == nullptr || !writable(format, variant.picture)) continue;
      // The list is comma-separated and its first entry is used; without a comma, find returns
      // npos and substr keeps the whole string.
      std::string extensions = FreeImage_GetFIFExtensionList(format);
      std::string path = std::string(argv[1]) + "/" + FreeImage_GetFormatFromFIF(format) +
                         "-" + variant.name + "." +
                         extensions.substr(0, extensions.find(','));
      // The save must come first, as contents reads the file back. A failed save short-circuits to
      // the removal, which also clears a partly written file.
      if (!FreeImage_Save(format, variant.picture, path.c_str(), 0) ||
          !written.insert(contents(path)).second)
        remove(path.c_str());
    }
    FreeImage_Unload(variant.picture);
  }
  FreeImage_Unload(colour);
  printf("%zu seed pictures in %s\n", written.size(), argv[1]);
  // The folder isn't created here, so a missing one makes every save fail and the status 1.
  return written.empty() ? 1 : 0;
}
