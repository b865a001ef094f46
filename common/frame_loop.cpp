// The desktop's frame loop: one runFrame after another until a close request.
#include "demo.h"

int runFrameLoop(const FrameHandlers &handlers) {
  while (runFrame(handlers)) {
  }
  return 0;
}
