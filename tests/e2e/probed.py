# SPDX-License-Identifier: MIT
"""What a frame's report (the frame recorder's, on either target) must agree with: the
picture drawn, the source lines that made its calls, the GL trace of the same frame, and
the other target's report of it."""

import math
import os

from drive import ROOT
from drive.trace import SWAP
from probe.text import number, pixels
from pictures import quadrant_picture
from shown import BLEND_TOLERANCE, close_to, inset, pixel


def shapes(report):
    """Each glBegin/glEnd pair of the frame: its primitive, its vertices, and whether
    texturing is on for it."""
    found, current = [], None
    textured = "GL_TEXTURE_2D" in report["start"]["enabled"]
    for call in report["calls"]:
        if call["name"] in ("glEnable", "glDisable") and call["arguments"] == ["GL_TEXTURE_2D"]:
            textured = call["name"] == "glEnable"
        if call["name"] == "glBegin":
            current = (call["arguments"][0], [], textured)
        elif call["name"] == "glEnd" and current:
            found.append(current)
            current = None
        elif "vertex" in call and current:
            current[1].append(report["vertices"][call["vertex"]])
    return found


def level(value):
    return round(255 * value)


def background(report):
    """The clear colour the frame starts with, as levels."""
    return tuple(level(value) for value in report["start"]["clear_colour"][:3])


def drawn_box(image, corners, behind):
    """The box (left, top, right, bottom) of the pixels that are not the background,
    looked for a few pixels around the corners given."""
    left = max(0, math.floor(min(x for x, _ in corners)) - 4)
    top = max(0, math.floor(min(y for _, y in corners)) - 4)
    right = min(image.width, math.ceil(max(x for x, _ in corners)) + 4)
    bottom = min(image.height, math.ceil(max(y for _, y in corners)) + 4)
    pixels_of = image.load()
    differs = [(x, y) for y in range(top, bottom) for x in range(left, right)
               if not close_to(pixels_of[x, y], behind, 2)]
    assert differs, f"nothing drawn around {corners}"
    return (min(x for x, _ in differs), min(y for _, y in differs),
            max(x for x, _ in differs) + 1, max(y for _, y in differs) + 1)


def weights(triangle, point):
    """The barycentric weights of point in a triangle of window positions."""
    (x1, y1), (x2, y2), (x3, y3) = triangle
    determinant = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3)
    w1 = ((y2 - y3) * (point[0] - x3) + (x3 - x2) * (point[1] - y3)) / determinant
    w2 = ((y3 - y1) * (point[0] - x3) + (x1 - x3) * (point[1] - y3)) / determinant
    return w1, w2, 1 - w1 - w2


def inside(weight):
    return all(w >= -1e-9 for w in weight)


def blend_at(vertices, point, triangles):
    """The blend of the vertices' colours at a point, across the triangle it lies in;
    None outside them."""
    corners = [vertex["window"][:2] for vertex in vertices]
    for triangle in triangles:
        weight = weights([corners[k] for k in triangle], point)
        if inside(weight):
            return weight, triangle
    return None


def expected_at(vertices, point, texture):
    """The colours the shape's vertices give the pixel nearest point, level by level the
    lowest and the highest: the blend of their colours across each triangle (a quad as
    two) anywhere within half a pixel of its centre, give or take the blend's
    tolerance; or the texel at the blended texture coordinate on a textured shape."""
    centre = (round(point[0]) + 0.5, round(point[1]) + 0.5)  # the pixel shown.pixel reads
    triangles = [(0, 1, 2)] if len(vertices) == 3 else [(0, 1, 3), (1, 2, 3)]
    found = blend_at(vertices, centre, triangles)
    assert found, f"{point} lies in none of the shape's triangles"
    if texture:
        weight, triangle = found
        s, t = (sum(w * vertices[k]["texcoord"][axis] for w, k in zip(weight, triangle))
                for axis in (0, 1))
        column = min(texture.width - 1, int(s * texture.width))
        row = min(texture.height - 1, int((1 - t) * texture.height))
        colour = texture.getpixel((column, row))
        return [c - 1 for c in colour], [c + 1 for c in colour]
    colours = []
    for dx, dy in ((0, 0), (-0.5, 0), (0.5, 0), (0, -0.5), (0, 0.5)):
        near = blend_at(vertices, (centre[0] + dx, centre[1] + dy), triangles) or found
        weight, triangle = near
        colours.append([sum(w * level(vertices[k]["colour"][channel])
                            for w, k in zip(weight, triangle)) for channel in range(3)])
    return ([min(c[channel] for c in colours) - BLEND_TOLERANCE for channel in range(3)],
            [max(c[channel] for c in colours) + BLEND_TOLERANCE for channel in range(3)])


def check_vertices(report, image, texture=None):
    """Each shape of the report where the picture has it: its extreme rows and columns
    where its vertices' window positions say, to a pixel, and two pixels inside from each
    vertex the colour the vertices give it (the texel's of the texture given, where
    texturing is on). The background is the frame's clear colour."""
    behind = background(report)
    found = shapes(report)
    for primitive, vertices, textured in found:
        corners = [tuple(vertex["window"][:2]) for vertex in vertices]
        expected = (min(x for x, _ in corners), min(y for _, y in corners),
                    max(x for x, _ in corners), max(y for _, y in corners))
        box = drawn_box(image, corners, behind)
        assert close_to(box, expected, 1), (primitive, box, expected)
        for vertex, point in zip(vertices, inset(corners, 2)):
            low, high = expected_at(vertices, point, texture if textured else None)
            actual = pixel(image, point)
            assert all(a <= level <= b for level, a, b in zip(actual, low, high)), (
                primitive, vertex["window"], point, actual, low, high)
    return found


def quadrant_texture():
    """The quadrant picture as the texture holds it: what picture_quad's quad samples."""
    return quadrant_picture()


def source_line(file, line):
    with open(os.path.join(ROOT, file), encoding="utf-8") as source:
        return source.read().split("\n")[line - 1]


def check_lines(report):
    """Each call of the frame, and each call that set the state it starts with, names
    the line of the source that makes it."""
    for call in report["calls"] + report["start"]["calls"]:
        assert call["file"] and call["line"], call
        assert call["name"] + "(" in source_line(call["file"], call["line"]), call


def as_traced(call):
    """A report's call as tools/drive/trace.py reads a call from a trace: the name and
    the arguments, lists of names as tuples, the buffer swap as SWAP."""
    if call["name"] == "SDL_GL_SwapBuffers":
        return SWAP
    return (call["name"], *(tuple(value) if isinstance(value, list) and value and
                            isinstance(value[0], str) else value
                            for value in call["arguments"]))


def printed(report):
    """What the text report prints of each call and vertex: the same on both targets."""
    calls = [(call["name"], call["file"], call["line"],
              [value if isinstance(value, (str, list)) else number(value)
               for value in call["arguments"]]) for call in report["calls"]]
    vertices = [(tuple(number(value) for stage in ("object", "eye", "clip", "ndc")
                       for value in vertex[stage]),
                 tuple(pixels(value) for value in vertex["window"][:2]),
                 pixels(vertex["gl_window"][1]),
                 tuple(number(value) for value in vertex["colour"] + vertex["texcoord"]))
                for vertex in report["vertices"]]
    return calls, vertices
