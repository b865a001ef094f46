// SPDX-License-Identifier: MIT
// white_shapes' frames with nothing around them: the white triangle and square.
#include "bare.h"

int main() {
  openBareWindow();
  perspectiveState();
  return runSceneFrames([] {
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
  });
}
