// blank_window's frames with nothing around them: clear to grey and swap.
#include "bare.h"

int main() {
  openBareWindow();
  glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
  for (bool running = true; running;) {
    glClear(GL_COLOR_BUFFER_BIT);
    running = drainEvents();
    endFrame();
  }
  return 0;
}
