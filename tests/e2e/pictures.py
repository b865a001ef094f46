# SPDX-License-Identifier: MIT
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
    # the longest side a texture may have (16384 texels), and enough of the other side
    # for linear filtering to leave the quadrants their own colours where they are seen
    "as wide as a texture may be": Kind(_png("RGB", (16384, 64)), size=(16384, 64)),
    "as tall as a texture may be": Kind(_png("RGB", (64, 16384)), size=(64, 16384)),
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
    # refused, good pictures too: FreeImage's readers of these overrun memory on broken
    # files
    "a netpbm picture": (lambda path: quadrant_picture().save(path, "PPM"), 2),
    "a Targa picture": (lambda path: quadrant_picture().save(path, "TGA"), 2),
    "a TIFF picture": (lambda path: quadrant_picture().save(path, "TIFF"), 2),
    "an icon": (lambda path: quadrant_picture().resize((64, 64)).save(path, "ICO"), 2),
    # real pictures one texel longer than a texture may be
    "a picture wider than a texture": (_png("RGB", (16385, 1)), 3),
    "a picture taller than a texture": (_png("RGB", (1, 16385)), 3),
}


# --- files of a few bytes that declare a picture larger than any texture -------------
# FreeImage's readers allocate, and most of them decode, all that a header declares
# before they find the pixels missing: without a check first such a file holds the
# program for seconds and gigabytes, or for good.

SIDE = 40000  # pixels across and down: more than a texture's 16384
PACKED_SIDE = 30000  # where a side is a signed 16-bit number


def _bmp():  # file header, then an info header: 24-bit, uncompressed
    info = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, 24, 0, 0, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 70, 0, 0, 54) + info + bytes(16)


def _ico():  # one entry, whose bitmap gives its own size (height doubled for the mask)
    info = struct.pack("<IiiHHIIiiII", 40, SIDE, 2 * SIDE, 1, 24, 0, 0, 0, 0, 0, 0)
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 24, 56, 22)
    return struct.pack("<HHH", 0, 1, 1) + entry + info + bytes(16)


def _dds():  # "DDS ", a surface description of 32-bit RGB
    pixels = struct.pack("<II4sIIIII", 32, 0x41, bytes(4), 32, 0xFF0000, 0xFF00, 0xFF,
                         0xFF000000)
    return (b"DDS " + struct.pack("<7I", 124, 0x100F, SIDE, SIDE, SIDE * 4, 0, 0) +
            bytes(44) + pixels + struct.pack("<5I", 0x1000, 0, 0, 0, 0) + bytes(16))


def _segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


def _jpeg(frame=0xC0):
    """One grey component, a quantisation table and one-code Huffman tables, a scan of a
    few bytes. Progressive (frame 0xC2): libjpeg buffers the whole picture's
    coefficients, even for FreeImage's header-only read."""
    tables = (_segment(0xDB, b"\0" + bytes([1] * 64)) +
              _segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\0") +
              _segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\0"))
    size = _segment(frame, struct.pack(">BHHB", 8, SIDE, SIDE, 1) + b"\x01\x11\x00")
    last = b"\x3f" if frame == 0xC0 else b"\x00"  # a progressive scan: DC only
    scan = _segment(0xDA, b"\x01\x01\x00\x00" + last + b"\x00")
    return b"\xff\xd8" + tables + size + scan + bytes(8) + b"\xff\xd9"


def _pcx():  # 8 bits in three planes, run-length encoded
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, SIDE - 1, SIDE - 1, 72, 72)
    return header + bytes(48) + struct.pack("<BBHH", 0, 3, SIDE, 1) + bytes(58) + bytes(16)


def _sgi():  # a whole 512-byte header (FreeImage reads no less): verbatim, one channel
    header = struct.pack(">HBBHHHHII", 474, 0, 1, 2, SIDE, SIDE, 1, 0, 255)
    return header + bytes(512 - len(header)) + bytes(16)


def _tga():  # run-length encoded true colour, one packet, and the TGA 2 footer
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, SIDE, SIDE, 24, 0)
    return header + b"\x80\0\0\0" + bytes(8) + b"TRUEVISION-XFILE.\0"


def _gif():  # a screen of one pixel (not what FreeImage allocates), a huge image in it
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, SIDE, SIDE, 0) + b"\x02\x02\x44\x01\0"
    return b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + bytes(6) + image + b"\x3b"


def _tiff(big=False):
    """8-bit grey in one strip of 16 PackBits bytes; classic or BigTIFF, little-endian."""
    entries = [(256, 4, SIDE), (257, 4, SIDE), (258, 3, 8), (259, 3, 32773), (262, 3, 1),
               (273, 4, 16 if big else 8), (277, 3, 1), (278, 4, SIDE), (279, 4, 16)]
    if big:
        directory = struct.pack("<Q", len(entries)) + b"".join(
            struct.pack("<HHQQ", tag, kind, 1, value) for tag, kind, value in entries)
        return b"II+\0" + struct.pack("<HHQ", 8, 0, 32) + bytes(16) + directory + bytes(8)
    directory = struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHII", tag, kind, 1, value) for tag, kind, value in entries)
    return b"II*\0" + struct.pack("<I", 24) + bytes(16) + directory + bytes(4)


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def _png_stream(signature=b"\x89PNG\r\n\x1a\n", before=b""):
    header = _chunk(b"IHDR", struct.pack(">IIBBBBB", SIDE, SIDE, 8, 2, 0, 0, 0))
    return (signature + before + header + _chunk(b"IDAT", zlib.compress(bytes(16))) +
            _chunk(b"IEND", b""))


def _ras():  # Sun raster, 24-bit, run-length encoded
    return struct.pack(">8I", 0x59A66A95, SIDE, SIDE, 24, 16, 2, 0, 0) + bytes(16)


def _pfm():
    return f"PF\n{SIDE} {SIDE}\n-1.0\n".encode() + bytes(16)


def _hdr():
    header = f"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y {SIDE} +X {SIDE}\n"
    return header.encode() + bytes(16)


def _exr():
    """One half-float channel in chunks of 256 lines (DWAB), whose offsets follow the
    header: OpenEXR reads them all for the header too, and decides on memory that
    nothing wrote when the file ends before they do."""
    def attribute(name, kind, value):
        return name + b"\0" + kind + b"\0" + struct.pack("<I", len(value)) + value
    window = struct.pack("<4i", 0, 0, SIDE - 1, SIDE - 1)
    header = (attribute(b"channels", b"chlist", b"R\0" + struct.pack("<iiii", 1, 0, 1, 1)
                        + b"\0") +
              attribute(b"compression", b"compression", b"\x09") +
              attribute(b"dataWindow", b"box2i", window) +
              attribute(b"displayWindow", b"box2i", window) +
              attribute(b"lineOrder", b"lineOrder", b"\0") +
              attribute(b"pixelAspectRatio", b"float", struct.pack("<f", 1)) +
              attribute(b"screenWindowCenter", b"v2f", struct.pack("<2f", 0, 0)) +
              attribute(b"screenWindowWidth", b"float", struct.pack("<f", 1)) + b"\0")
    chunks = (SIDE + 255) // 256
    first = 8 + len(header) + 8 * chunks  # every offset points at the one chunk there
    return (b"\x76\x2f\x31\x01" + struct.pack("<I", 2) + header +
            struct.pack(f"<{chunks}Q", *[first] * chunks) + struct.pack("<ii", 0, 4) +
            bytes(4))


def _j2k():  # SIZ: one 8-bit component; COD, QCD; then a tile of 16 bytes
    size = struct.pack(">HIIIIIIIIHBBB", 0, SIDE, SIDE, 0, 0, SIDE, SIDE, 0, 0, 1, 7, 1, 1)
    coding = struct.pack(">BBHBBBBBB", 0, 0, 1, 0, 5, 4, 4, 0, 0)

    def segment(marker, body):
        return struct.pack(">HH", marker, len(body) + 2) + body
    return (b"\xff\x4f" + segment(0xFF51, size) + segment(0xFF52, coding) +
            segment(0xFF5C, b"\x40" + bytes(18)) +
            struct.pack(">HHHIBB", 0xFF90, 10, 0, 32, 0, 1) + b"\xff\x93" + bytes(16) +
            b"\xff\xd9")


def _box(kind, data):
    return struct.pack(">I", len(data) + 8) + kind + data


def _jp2():  # signature, file type, header (which the codestream overrules), codestream
    header = (_box(b"ihdr", struct.pack(">IIHBBBB", SIDE, SIDE, 1, 7, 7, 0, 0)) +
              _box(b"colr", struct.pack(">BBBI", 1, 0, 0, 17)))
    return (_box(b"jP  ", b"\r\n\x87\n") + _box(b"ftyp", b"jp2 \0\0\0\0jp2 ") +
            _box(b"jp2h", header) + _box(b"jp2c", _j2k()))


def _xbm():
    return (f"#define a_width {SIDE}\n#define a_height {SIDE}\n"
            "static char a_bits[] = {\n0x00, 0x00,\n};\n").encode()


def _iff():  # FORM ILBM: a bitmap header of 24 planes, a body of 16 bytes
    bitmap = struct.pack(">HHhhBBBBHBBHH", SIDE, SIDE, 0, 0, 24, 0, 0, 0, 0, 1, 1, SIDE,
                         SIDE)
    body = (b"ILBM" + b"BMHD" + struct.pack(">I", len(bitmap)) + bitmap + b"BODY" +
            struct.pack(">I", 16) + bytes(16))
    return b"FORM" + struct.pack(">I", len(body)) + body


def _mng():  # the frame, then a PNG stream of the same size, and the end
    frame = _chunk(b"MHDR", struct.pack(">7I", SIDE, SIDE, 1, 0, 0, 0, 1))
    return _png_stream(b"\x8aMNG\r\n\x1a\n", frame) + _chunk(b"MEND", b"")


def _jng():  # the JNG header, then the JPEG stream
    header = _chunk(b"JHDR", struct.pack(">II8B", SIDE, SIDE, 10, 8, 8, 0, 0, 0, 0, 0))
    return (b"\x8bJNG\r\n\x1a\n" + header + _chunk(b"JDAT", _jpeg()) +
            _chunk(b"IEND", b""))


def _pict():  # version 2: the 512-byte preamble, frame, header, then PackBitsRect's pixmap
    side = PACKED_SIDE
    frame = struct.pack(">Hhhhh", 0, 0, 0, side, side)
    header = b"\x00\x11\x02\xff\x0c\x00" + struct.pack(
        ">hhIIhhhhI", -2, 0, 0x480000, 0x480000, 0, 0, side, side, 0)
    pixmap = struct.pack(">HHhhhh", 0x0098, 0x8000 | side, 0, 0, side, side) + struct.pack(
        ">hhIIIhhhhIII", 0, 0, 0, 0x480000, 0x480000, 0, 8, 1, 8, 0, 0, 0)
    return bytes(512) + frame + header + pixmap + bytes(16)


def _crasher(name):
    """A file the fuzzer found, as it is kept in fuzz/crashes/."""
    crashes = os.path.join(os.path.dirname(__file__), "../../fuzz/crashes")
    with open(os.path.join(crashes, name), "rb") as file:
        return file.read()


def _declaring(data):
    def write(path):
        with open(path, "wb") as file:
            file.write(data)
    return write


# format: (the file's bytes, the exit status). Refused as formats that cannot be read:
# the formats whose readers cannot tell the size before they take all of it, and those
# refused for their readers' faults
DECLARING_HUGE = {
    "a BMP": (_bmp(), 3),
    "an ICO": (_ico(), 2),
    "a DDS": (_dds(), 3),
    "a JPEG": (_jpeg(), 3),
    "a progressive JPEG": (_jpeg(0xC2), 3),
    "a PCX": (_pcx(), 3),
    "an SGI picture": (_sgi(), 3),
    "a run-length TGA": (_tga(), 2),
    "a GIF": (_gif(), 3),
    "a TIFF": (_tiff(), 2),
    "a BigTIFF": (_tiff(big=True), 2),
    "a PNG": (_png_stream(), 3),
    "a Sun raster": (_ras(), 3),
    # of no depth: the header alone cannot be read, the whole file took 12 GB to fail
    "a Sun raster of a broken header": (_crasher("ras-declares-12-gigabytes"), 2),
    "a PFM": (_pfm(), 3),
    "a Radiance HDR": (_hdr(), 2),
    "an OpenEXR": (_exr(), 2),
    "a JPEG 2000 codestream": (_j2k(), 3),
    "a JP2": (_jp2(), 3),
    "an XBM": (_xbm(), 2),
    "an IFF": (_iff(), 2),
    "an MNG": (_mng(), 2),
    "a JNG": (_jng(), 2),
    "a PICT": (_pict(), 2),
}
BROKEN.update({f"{name} that declares a huge picture": (_declaring(data), status)
               for name, (data, status) in DECLARING_HUGE.items()})


def put_picture(folder, make):
    """Writes the picture that make(path) writes as folder's opengl.png; None writes
    none."""
    if make:
        make(os.path.join(folder, "opengl.png"))
