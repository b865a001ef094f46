// white_shapes' frames with nothing around them: the white triangle and square.
#include "bare.h"

int main() {
  openBareWindow();
  perspectiveState();
  for (bool running = true; running;) {
    running = drainEvents();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(-1.5f, 0, -6);
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 1, 0);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glEnd();
    glTranslatef(3, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(-1, 1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(-1, -1, 0);
    glEnd();
    endFrame();
  }
  return 0;
}
