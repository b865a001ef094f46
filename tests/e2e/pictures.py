"""Pictures for picture_quad's tests, made here. The rectangle that the quad frames
(columns 49 to 501 and rows 249 to 461 from the bottom of a 512 x 512 picture, the same
fractions of any other size) is split into four quadrants of different colours, with a
mat of another colour around it, so that a screenshot shows where each part landed."""

import functools
import os
import random
import struct
import zlib
from dataclasses import dataclass
from typing import Callable

from PIL import Image

LEFT, RIGHT, BOTTOM, TOP = 49 / 512, 501 / 512, 249 / 512, 461 / 512
QUADRANTS = {  # (left or right, top or bottom) of the framed rectangle
    ("left", "top"): (255, 0, 0),
    ("right", "top"): (0, 255, 0),
    ("left", "bottom"): (0, 0, 255),
    ("right", "bottom"): (255, 255, 0),
}
MAT = (255, 0, 255)


def quadrant_picture(width=512, height=512):
    """The picture as an RGB image, a copy of its own for each caller."""
    return _paint(width, height).copy()


@functools.lru_cache
def _paint(width, height):
    image = Image.new("RGB", (width, height))
    for row in range(height):
        up = 1 - (row + 0.5) / height  # fraction of the height from the bottom
        for column in range(width):
            across = (column + 0.5) / width
            if LEFT <= across < RIGHT and BOTTOM <= up < TOP:
                side = "left" if across < (LEFT + RIGHT) / 2 else "right"
                level = "bottom" if up < (BOTTOM + TOP) / 2 else "top"
                image.putpixel((column, row), QUADRANTS[side, level])
            else:
                image.putpixel((column, row), MAT)
    return image


def write_png(path, image, depth):
    """A PNG of `depth` bits per channel (8 or 16) written by hand: Pillow writes no
    16-bit colour PNGs."""
    colour_type = {"L": 0, "RGB": 2, "RGBA": 6}[image.mode]
    scale = 257 if depth == 16 else 1
    pack = ">" + ("H" if depth == 16 else "B") * len(image.mode)
    rows = []
    for row in range(image.height):
        pixels = (image.getpixel((column, row)) for column in range(image.width))
        rows.append(b"\0" + b"".join(
            struct.pack(pack, *(v * scale for v in (p if isinstance(p, tuple) else (p,))))
            for p in pixels))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", image.width, image.height, depth, colour_type, 0, 0, 0)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                   chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def grey(colour):
    level = Image.new("RGB", (1, 1), colour).convert("L").getpixel((0, 0))
    return (level, level, level)


def black_or_white(colour):
    return (255, 255, 255) if grey(colour)[0] >= 128 else (0, 0, 0)


def _png(mode, size=(512, 512), **options):
    return lambda path: quadrant_picture(*size).convert(mode, **options).save(path, "PNG")


def _with_alpha(path):
    picture = quadrant_picture().convert("RGBA")
    picture.putalpha(96)
    picture.save(path, "PNG")


def _one_bit(size):
    def write(path):
        levels = quadrant_picture(*size).convert("L").point(lambda v: 255 * (v >= 128))
        levels.convert("1", dither=Image.Dither.NONE).save(path, "PNG")
    return write


def _same(colour):
    return colour


@dataclass
class Kind:
    write: Callable[[str], None]  # writes the picture to a path
    colour: Callable = _same  # the colour a colour of the quadrant picture shows as
    size: tuple = (512, 512)
    tolerance: int = 0  # on each level of the decoded pixels: lossy formats need some

    def texels(self):
        """The picture as it should reach the texture, one RGB triple a pixel."""
        source = quadrant_picture(*self.size)
        return Image.frombytes("RGB", self.size, b"".join(
            bytes(self.colour(pixel)) for pixel in source.getdata()))

    def quadrants(self):
        return {where: self.colour(colour) for where, colour in QUADRANTS.items()}


PICTURES = {
    "24-bit PNG": Kind(_png("RGB")),
    "JPEG under the PNG name": Kind(
        lambda path: quadrant_picture().save(path, "JPEG", quality=95, subsampling=0),
        tolerance=6),
    "paletted PNG": Kind(_png("P", palette=Image.Palette.ADAPTIVE, colors=8)),
    "greyscale PNG": Kind(_png("L"), grey),
    "PNG with alpha": Kind(_with_alpha),
    "1-bit PNG": Kind(_one_bit((512, 512)), black_or_white),
    "24-bit PNG of an odd width": Kind(_png("RGB", (301, 203)), size=(301, 203)),
    "1-bit PNG of an odd width": Kind(_one_bit((77, 61)), black_or_white, (77, 61)),
    "16 bits per channel": Kind(lambda path: write_png(path, quadrant_picture(), 16)),
    "16-bit greyscale": Kind(
        lambda path: write_png(path, quadrant_picture().convert("L"), 16), grey),
    "32-bit BMP": Kind(lambda path: quadrant_picture().convert("RGBA").save(path, "BMP")),
}


def _truncated(path):
    quadrant_picture().save(path, "PNG")
    with open(path, "rb") as file:
        data = file.read()
    with open(path, "wb") as file:
        file.write(data[:len(data) // 2])


def _random_bytes(path):
    with open(path, "wb") as file:
        file.write(random.Random(1).randbytes(4096))


def _float_rgb(path):
    """A portable float map: three floats a pixel, with no 8-bit form."""
    with open(path, "wb") as file:
        file.write(b"PF\n8 8\n-1.0\n" + struct.pack("<192f", *([0.5] * 192)))


def _directory(path):
    os.mkdir(path)


# name: (how to make "opengl.png", or None for no file; the exit status)
BROKEN = {
    "no file": (None, 2),
    "an empty file": (lambda path: open(path, "wb").close(), 2),
    "random bytes": (_random_bytes, 2),
    "a truncated PNG": (_truncated, 2),
    "a directory": (_directory, 2),
    "floating-point colours": (_float_rgb, 3),
    # refused: FreeImage's netpbm reader overruns memory on broken files
    "a netpbm picture": (lambda path: quadrant_picture().save(path, "PPM"), 2),
}
