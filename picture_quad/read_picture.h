// SPDX-License-Identifier: MIT
// Reading picture_quad's picture: the decoding, conversion and checks that come before
// the upload, apart from GL so that other programs (a fuzzer) can run them too.
#pragma once

#include <FreeImage.h>

// What readPicture returns; picture_quad ends with the status of a failure.
enum PictureStatus {
  pictureRead = 0,       // *picture is set
  formatUnknown = 1,     // neither the contents nor the name tell the format
  pictureUnreadable = 2, // no reader, a refused one, or one that fails on the file
  pictureUnusable = 3,   // no pixels, none that can be made 24-bit, or too large a side
};

// Reads the image file at path into 24-bit blue-green-red rows, bottom row first, each
// padded to 4 bytes, and sets *picture, which the caller unloads. Fails with
// pictureUnreadable also for a format whose reader is refused, and with pictureUnusable
// also for a picture that declares more than a texture's 16384 pixels a side.
PictureStatus readPicture(const char *path, FIBITMAP **picture);
