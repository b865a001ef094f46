# SPDX-License-Identifier: MIT
"""What each demo shows, as checks on a picture of its 640 x 480 window or canvas, and
picture_quad's test picture: the same expectations for every backend (Xvfb, Wine,
Chromium)."""

import functools
import math
import os
import struct

import pytest
from PIL import Image

from calls import f32
from drive.program import JUDGED, drawn
from pictures import QUADRANTS


# --- where the projection puts things ---------------------------------------------------

WIDTH, HEIGHT = 640, 480


def project(x, y, z, width=WIDTH, height=HEIGHT, fovy=45.0):
    """Window pixel (column, row from the top) of an eye-space point."""
    f = 1.0 / math.tan(math.radians(fovy) / 2)
    aspect = width / height
    ndc_x, ndc_y = f / aspect * x / -z, f * y / -z
    return (ndc_x + 1) / 2 * width, (1 - ndc_y) / 2 * height


def inset(points, pixels):
    """The polygon shrunk towards its centroid by about `pixels` on every side."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    result = []
    for x, y in points:
        d = math.hypot(x - cx, y - cy)
        result.append((x + (cx - x) * pixels * 2 / d, y + (cy - y) * pixels * 2 / d))
    return result


def shape_size(points):
    """The smaller side of the box around the points."""
    return min(max(p[i] for p in points) - min(p[i] for p in points) for i in (0, 1))


def centre(points):
    return tuple(sum(coordinates) / len(points) for coordinates in zip(*points))


def close_to(actual, expected, tolerance=1):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def pixel(image, point):
    return image.getpixel((int(round(point[0])), int(round(point[1]))))


# white_shapes and tinted_shapes put a triangle and a square at the same places
TRIANGLE = [project(-1.5, 1, -6), project(-2.5, -1, -6), project(-0.5, -1, -6)]
SQUARE = [project(0.5, 1, -6), project(2.5, 1, -6), project(2.5, -1, -6),
          project(0.5, -1, -6)]
CYAN = (0, 255, 255)


# --- blank_window and white_shapes ----------------------------------------------------

GREY = 0.3 * 255  # 76.5: either neighbouring level is right


def all_grey(image):
    return all(abs(low - GREY) <= 1 and abs(high - GREY) <= 1
               for low, high in image.getextrema())


def white_shapes_drawn(image):
    return pixel(image, (320, 240)) == (0, 0, 0) and all(
        pixel(image, point) == (255, 255, 255) for point in inset(TRIANGLE, 2))


def picture_quad_drawn(image):
    return (close_to(pixel(image, centre(TRIANGLE)), (255 / 3,) * 3, 2) and
            pixel(image, project(1.5, 0, -6)) != (0, 0, 0))


def tinted_shapes_drawn(image, origin=(0, 0)):
    """A quick look for a frame of tinted_shapes with the window's top-left corner at
    origin: black between the shapes, the square cyan, an even blend at the triangle's
    centre."""
    def at(point):
        return pixel(image, (origin[0] + point[0], origin[1] + point[1]))
    return (at((WIDTH / 2, HEIGHT / 2)) == (0, 0, 0) and at(centre(SQUARE)) == CYAN
            and close_to(at(centre(TRIANGLE)), (255 / 3,) * 3, 2))


# the first look at each demo's picture; a demo of its own is drawn once it is not black
FIRST_FRAME = {"blank_window": all_grey, "white_shapes": white_shapes_drawn,
               "tinted_shapes": tinted_shapes_drawn, "picture_quad": picture_quad_drawn}


def first_frame(name):
    return FIRST_FRAME.get(name, drawn)


def check_white_shapes(image, square=SQUARE):
    """white_shapes' picture: each shape where projected, to the pixel, black around;
    the square where `square` (its corners on the window) puts it."""
    assert image.size == (640, 480)
    white, black = (255, 255, 255), (0, 0, 0)
    # inside each shape, two pixels in from its edges, and its centre
    for shape in (TRIANGLE, square):
        for point in inset(shape, 2) + [inset(shape, min(40, shape_size(shape) / 4))[0]]:
            assert pixel(image, point) == white, point
    # just outside: beyond each edge of the square, around and between the shapes
    left, top = square[0]
    right, bottom = square[2]
    middle = (left + right) / 2
    apex, base_left, base_right = TRIANGLE
    outside = [(left - 2, 240), (right + 2, 240), (middle, top - 2), (middle, bottom + 2),
               (apex[0], apex[1] - 3), (base_left[0] - 3, base_left[1]),
               (base_right[0] + 3, base_right[1]), (apex[0], base_left[1] + 3),
               (apex[0] - 40, apex[1] + 20), (apex[0] + 40, apex[1] + 20),
               (320, 240), (5, 5), (634, 474)]
    for point in outside:
        assert pixel(image, point) == black, point
    # the square's edges lie where projected, to the pixel
    row = [image.getpixel((x, 240))[0] for x in range(330, 640)]
    columns = [330 + x for x, level in enumerate(row) if level > 127]
    assert close_to((columns[0], columns[-1] + 1), (left, right))


# --- tinted_shapes --------------------------------------------------------------------

BLACK = (0, 0, 0)
CORNER_COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]  # apex, lower left, lower right
BLEND_TOLERANCE = 2  # levels a smoothly shaded pixel may be off its exact blend


def depth_inside(polygon, point):
    """How far point lies inside a convex polygon, in pixels; negative outside."""
    edges = list(zip(polygon, polygon[1:] + polygon[:1]))
    side = 1 if sum(a[0] * b[1] - b[0] * a[1] for a, b in edges) > 0 else -1
    distances = []
    for a, b in edges:
        cross = (b[0] - a[0]) * (point[1] - a[1]) - (b[1] - a[1]) * (point[0] - a[0])
        distances.append(side * cross / math.dist(a, b))
    return min(distances)


def blend(point):
    """The triangle's colour at a point: its corners' colours weighted by the point's
    barycentric coordinates, as smooth shading interpolates them."""
    (x1, y1), (x2, y2), (x3, y3) = TRIANGLE
    determinant = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3)
    w1 = ((y2 - y3) * (point[0] - x3) + (x3 - x2) * (point[1] - y3)) / determinant
    w2 = ((y3 - y1) * (point[0] - x3) + (x1 - x3) * (point[1] - y3)) / determinant
    weights = (w1, w2, 1 - w1 - w2)
    return tuple(sum(w * colour[channel] for w, colour in zip(weights, CORNER_COLOURS))
                 for channel in range(3))


@functools.lru_cache(maxsize=None)
def expected_pixels(margin=1, slack=0):
    """Each window pixel whose centre lies `margin` pixels or more away from every edge,
    with the colour the scene gives it there and the tolerance on its levels, `slack`
    more for a picture that has been scaled."""
    expected = []
    for row in range(HEIGHT):
        for column in range(WIDTH):
            point = (column + 0.5, row + 0.5)
            in_triangle = depth_inside(TRIANGLE, point)
            in_square = depth_inside(SQUARE, point)
            if in_triangle >= margin:
                expected.append(((column, row), blend(point), BLEND_TOLERANCE + slack))
            elif in_square >= margin:
                expected.append(((column, row), CYAN, slack))
            elif in_triangle <= -margin and in_square <= -margin:
                expected.append(((column, row), BLACK, slack))
    return expected


def wrong_pixels(image, origin=(0, 0), scaled=False):
    """The pixels of the scene, its top-left corner at origin in image, that are not
    what the projection and the colours make them: (pixel, actual, expected) each. A
    scene that has been scaled up and back is looked at away from its edges, which
    scaling blurs."""
    pixels = image.load()
    wrong = []
    for (column, row), colour, tolerance in expected_pixels(*((4, 3) if scaled else ())):
        actual = pixels[origin[0] + column, origin[1] + row]
        if not close_to(actual, colour, tolerance):
            wrong.append(((column, row), actual, colour))
    return wrong


def check_tinted_shapes(image):
    """tinted_shapes' picture: the corners' colours blended across the triangle, the
    square cyan, black around."""
    assert image.size == (WIDTH, HEIGHT)
    # three pixels in from each corner the corner's own colour is nearly pure
    for point, colour in zip(inset(TRIANGLE, 3), CORNER_COLOURS):
        column, row = int(point[0]), int(point[1])
        actual = image.getpixel((column, row))
        assert close_to(actual, blend((column + 0.5, row + 0.5)), BLEND_TOLERANCE), actual
        assert close_to(actual, colour, 40), actual
    # the centre is an even mix of the three, not a flat colour
    assert close_to(pixel(image, centre(TRIANGLE)), (255 / 3,) * 3, BLEND_TOLERANCE)
    # every pixel not on an edge: the blend, cyan, or black
    assert wrong_pixels(image)[:10] == []


# --- picture_quad ---------------------------------------------------------------------

ASPECT = f32(-212 / 452)  # the quad's height over its width, negated
STEP = f32(0.01)  # what one held arrow key adds to the zoom each frame
CENTRE = project(1.5, 0, -6)
SPOTS = {"left": (0.1, 0.25, 0.4), "right": (0.6, 0.75, 0.9),
         "bottom": (0.1, 0.25, 0.4), "top": (0.6, 0.75, 0.9)}


def on_screen(across, up, zoom=1.0):
    """The window pixel that shows the point `across` the framed rectangle's width from
    its left and `up` its height from its bottom."""
    return project(1.5 + (2 * across - 1) * zoom, -ASPECT * (2 * up - 1) * zoom, -6)


def quadrants_shown(image, colours=QUADRANTS, tolerance=1, zoom=1.0):
    """Whether every quadrant of the rectangle shows its colour where it should."""
    for (side, level), colour in colours.items():
        for across in SPOTS[side]:
            for up in SPOTS[level]:
                x, y = on_screen(across, up, zoom)
                if not close_to(image.getpixel((round(x), round(y))), colour, tolerance):
                    return False
    return True


def quad_box(image):
    """The bounding box of what is drawn right of the triangle."""
    left, top, right, bottom = image.crop((280, 0, 640, 480)).getbbox()
    return left + 280, top, right + 280, bottom


def width(image):
    box = quad_box(image)
    return box[2] - box[0]


START_WIDTH = on_screen(1, 0)[0] - on_screen(0, 0)[0]  # the quad's width at zoom 1


def shown_at(image, zoom):
    """Whether the picture shows at the given zoom, its four quadrants meeting at the
    quad's centre: looked at on points of each quadrant that lie in view right of the
    triangle, several texels away from the quadrant's edges, for any zoom."""
    checked = 0
    for (side, level), colour in QUADRANTS.items():
        for inward in (0.4, 0.25, 0.1, 0.03, 0.01):
            across = 0.5 - inward if side == "left" else 0.5 + inward
            up = 0.5 + inward if level == "top" else 0.5 - inward
            x, y = on_screen(across, up, zoom)
            if (min(inward * START_WIDTH * abs(zoom), inward * 90 * abs(zoom)) < 3 or
                    not (285 <= x < 635 and 5 <= y < 475)):
                continue
            if not close_to(image.getpixel((round(x), round(y))), colour):
                return False
            checked += 1
    return checked >= 8


def steps(change):
    """Frames enough for a held arrow key to change the zoom by `change`, and for a
    picture to be judged after that."""
    return round(change / STEP) + JUDGED


def check_quad_frame(image):
    """The quad frames the picture's rectangle upright, in its own proportions."""
    left, top = on_screen(0, 1)
    right, bottom = on_screen(1, 0)
    assert close_to(quad_box(image), (left, top, right, bottom), 1)
    assert (right - left) / (bottom - top) == pytest.approx(452 / 212, rel=1e-6)
    # two pixels inside the edges each quadrant's own colour, no trace of the mat
    for (side, level), colour in QUADRANTS.items():
        x = left + 2 if side == "left" else right - 3
        y = top + 2 if level == "top" else bottom - 3
        assert close_to(image.getpixel((round(x), round(y))), colour), (side, level)


def expected_test_picture(width=640, height=480):
    """A fill of pixel value 255 with a 10 x 10 square of value 0 at (10, 10), in SDL's
    default 24-bit layout (red 0xFF0000, green 0x00FF00, blue 0x0000FF), top row first."""
    def rgb(value):
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF
    image = Image.new("RGB", (width, height), rgb(255))
    image.paste(rgb(0), (10, 10, 20, 20))
    return image


def check_test_picture(data, folder):
    assert data[12:16] == b"IHDR"
    w, h, depth, colour_type = struct.unpack(">IIBB", data[16:26])
    assert (w, h, depth, colour_type) == (640, 480, 8, 2)  # 24-bit colour, no alpha
    saved = Image.open(os.path.join(folder, "archivo.png"))
    assert saved.mode == "RGB"
    assert saved.tobytes() == expected_test_picture().tobytes()


def saved_picture(program):
    """The test picture's bytes, once the program has written it whole; judged missing
    once the frames after a key's handling have come without it (Watched.wait_for)."""
    path = os.path.join(program.cwd, "archivo.png")

    def whole():
        try:
            with open(path, "rb") as file:
                data = file.read()
        except (FileNotFoundError, IsADirectoryError):
            return None
        return data if data.endswith(b"IEND\xaeB`\x82") else None
    return program.wait_for(whole, "archivo.png written whole")
