# SPDX-License-Identifier: MIT
"""The GL calls the demos are expected to send, as gl_calls() reads them from a trace."""

import math
import struct

from drive.trace import SWAP


def f32(value):
    """The single-precision number nearest to value, widened back to a double."""
    return struct.unpack("f", struct.pack("f", value))[0]


def perspective(fovy, aspect, near, far):
    """The matrix gluPerspective multiplies by, worked out the way GLU does, column by
    column."""
    radians = fovy / 2 * math.pi / 180
    cotangent = math.cos(radians) / math.sin(radians)
    depth = far - near
    return [cotangent / aspect, 0, 0, 0, 0, cotangent, 0, 0,
            0, 0, -(far + near) / depth, -1, 0, 0, -2 * near * far / depth, 0]


def init_scene(width=640, height=480):
    return [
        ("glClearColor", 0, 0, 0, 1),
        ("glClearDepth", 1),
        ("glEnable", "GL_DEPTH_TEST"),
        ("glDepthFunc", "GL_LEQUAL"),
        ("glMatrixMode", "GL_PROJECTION"),
        ("glLoadIdentity",),
        # the near plane is the single-precision 0.1, widened
        ("glMultMatrixd", perspective(45.0, width / height, f32(0.1), 100.0)),
        ("glMatrixMode", "GL_MODELVIEW"),
        ("glLoadIdentity",),
    ]


CLEAR_BOTH = ("glClear", ("GL_DEPTH_BUFFER_BIT", "GL_COLOR_BUFFER_BIT"))
END_OF_FRAME = [("glFlush",), SWAP]

# the triangle with a red, a green and a blue corner, given in eye space
TINTED_TRIANGLE = [
    ("glBegin", "GL_TRIANGLES"),
    ("glColor3f", 1, 0, 0),
    ("glVertex3f", -1.5, 1, -6),
    ("glColor3f", 0, 1, 0),
    ("glVertex3f", -2.5, -1, -6),
    ("glColor3f", 0, 0, 1),
    ("glVertex3f", -0.5, -1, -6),
    ("glEnd",),
]
