// SPDX-License-Identifier: MIT
// The size a picture's header declares, told before FreeImage reads any pixel, so that a
// picture no texture can hold is refused before FreeImage allocates it.
#pragma once

#include <FreeImage.h>

enum class DeclaredSize {
  fits,             // no side longer than a texture's 16384 pixels
  tooLarge,         // a side longer than a texture's
  unknown,          // not to be told from the header: the full read decides
  headerUnreadable, // FreeImage's reader cannot read the header alone
};

// The size declared by the header of the file at path, a picture of format fif.
DeclaredSize declaredSize(FREE_IMAGE_FORMAT fif, const char *path);
