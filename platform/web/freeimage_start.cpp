// FreeImage built as a static library (FREEIMAGE_LIB) registers its readers and writers
// only when asked; as a shared library it does so when loaded, and the programs expect
// that. Compiled into every program linked with it, this asks before main.
#include <FreeImage.h>

__attribute__((constructor)) static void startFreeImage() {
  FreeImage_Initialise(FALSE);
}
