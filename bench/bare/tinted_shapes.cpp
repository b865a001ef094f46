// SPDX-License-Identifier: MIT
// tinted_shapes' frames with nothing around them: the tinted triangle and cyan square.
#include "bare.h"

int main() {
  openBareWindow();
  perspectiveState();
  return runSceneFrames([] {
    tintedTriangle();
    glColor3f(0, 1, 1);
    glBegin(GL_QUADS);
    glVertex3f(0.5f, 1, -6);
    glVertex3f(2.5f, 1, -6);
    glVertex3f(2.5f, -1, -6);
    glVertex3f(0.5f, -1, -6);
    glEnd();
  });
}
