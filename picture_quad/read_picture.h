// Reading picture_quad's picture: the decoding, conversion and checks that come before
// the upload, apart from GL so that other programs (a fuzzer) can run them too.
#pragma once

#include <FreeImage.h>

// Reads the image file at path into 24-bit blue-green-red rows, bottom row first, each
// padded to 4 bytes. Returns 0 and sets *picture, which the caller unloads; or returns
// 1 when the format is unknown, 2 when the file cannot be read (also when it is of a
// format whose reader is refused), 3 when it holds no pixels or pixels that cannot be
// made 24-bit, or declares more than a texture's 16384 pixels a side.
int readPicture(const char *path, FIBITMAP **picture);
