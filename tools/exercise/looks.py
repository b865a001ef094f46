# SPDX-License-Identifier: MIT
"""What a check drives and looks at, and how it puts a difference in words.

A check's `look` (exercise.toml, [check]) names one of LOOKS. Each drives a program that
the driver holds still on frame 1 from its start, and gives what it saw: pictures taken
on exact frames, by name. The same driving runs the reference solution; the judgement
then compares the two, or, where the learner has a choice, judges a property of the
learner's alone. A judgement gives whether it is done, what differs in words, and the
names of the pictures to show."""

import math
from dataclasses import dataclass, field

from PIL import Image, ImageChops

TOLERANCE = 3  # levels a pixel may be off the reference's, drawn by other calls
STRAY = 400  # pixels that may differ at the shapes' edges, drawn by other calls
SIZE_SLACK = 2  # pixels a shape's size or place may be off the reference's


@dataclass
class Seen:
    """What a run showed: pictures by name, in the order taken, and numbers."""
    pictures: dict = field(default_factory=dict)
    numbers: dict = field(default_factory=dict)


@dataclass
class Judged:
    done: bool
    says: list  # sentences, for the learner
    shown: tuple = ()  # names of (yours, expected) pictures to show


# --- driving ----------------------------------------------------------------------------

def frames_of(check):
    """The frames a check looks at: a list, or "FIRST-LAST"."""
    frames = check.get("frames", [2])
    if isinstance(frames, str):
        first, last = (int(number) for number in frames.split("-"))
        return list(range(first, last + 1))
    return list(frames)


def drive_frames(program, check):
    """Pictures on each of the check's frames; with `hold`, that key is held for `held`
    frames after them, and a picture taken after it ("held")."""
    seen = Seen()
    for frame in frames_of(check):
        program.stop_at(frame)
        seen.pictures[f"frame {frame}"] = program.screenshot()
    if "hold" in check:
        program.hold_key(check["hold"], check["held"])
        seen.pictures["held"] = program.screenshot()
    return seen


def level(image):
    """The one grey level of an even grey picture; None for any other."""
    extrema = image.getextrema()
    if any(high - low > 1 for low, high in extrema):
        return None
    means = [(low + high) / 2 for low, high in extrema]
    return means[0] if max(means) - min(means) <= 1 else None


FADE_FRAMES = 3000  # frames a fade from black to white may take at the most
FADE_PICTURES = 16  # pictures a cycle is looked at in


def drive_fade(program, check):
    """The level on the first frames one by one, then, once the pace is known, pictures
    spread over two and a half rounds from black to white."""
    seen = Seen()
    levels = []
    for frame in range(1, 7):
        program.stop_at(frame)
        image = program.screenshot()
        seen.pictures[f"frame {frame}"] = image
        levels.append((frame, level(image)))
    if any(grey is None for _, grey in levels):
        seen.numbers["levels"] = levels
        return seen
    frame, rise = 6, levels[-1][1] - levels[0][1]
    while rise < 32 and frame < FADE_FRAMES:  # a slow fade: further apart
        frame = min(frame * 2, FADE_FRAMES)
        program.stop_at(frame)
        grey = level(program.screenshot())
        levels.append((frame, grey))
        if grey is None or grey < levels[0][1]:
            break
        rise = grey - levels[0][1]
    per_frame = rise / (frame - 1) if frame > 1 else 0
    if per_frame > 0 and levels[-1][1] is not None and levels[-1][1] >= levels[0][1]:
        cycle = 255 / per_frame
        stride = max(1, round(cycle / FADE_PICTURES))
        while frame < levels[0][0] + 2.5 * cycle and frame < 3 * FADE_FRAMES:
            frame += stride
            program.stop_at(frame)
            image = program.screenshot()
            grey = level(image)
            levels.append((frame, grey))
            seen.pictures[f"frame {frame}"] = image
            if grey is None:
                break
    seen.numbers["levels"] = levels
    return seen


def drive_toggle(program, check):
    """The key pressed, released, pressed and released again, a picture after each."""
    key, seen = check["key"], Seen()
    frame = program.stop_at(2)
    seen.pictures["before"] = program.screenshot()
    for step, action in enumerate(("keydown", "keyup", "keydown", "keyup"), 1):
        program.keys(key, action=action)
        frame = program.stop_at(frame + 2)
        seen.pictures[f"{action} {(step + 1) // 2}"] = program.screenshot()
    return seen


DRIVES = {"same": drive_frames, "corners": drive_frames, "fade": drive_fade,
          "toggle": drive_toggle}


# --- words ------------------------------------------------------------------------------

NAMED = {"black": (0, 0, 0), "white": (255, 255, 255), "red": (255, 0, 0),
         "green": (0, 255, 0), "blue": (0, 0, 255), "cyan": (0, 255, 255),
         "magenta": (255, 0, 255), "yellow": (255, 255, 0), "dark grey": (76, 76, 76),
         "grey": (128, 128, 128), "dark blue": (0, 0, 102), "dark red": (102, 0, 0),
         "dark green": (0, 102, 0), "purple": (128, 0, 128)}


def colour_words(colour):
    """A colour as a learner reads it: its nearest name, and its levels of 255."""
    colour = tuple(round(channel) for channel in colour)
    name = min(NAMED, key=lambda named: math.dist(NAMED[named], colour))
    if math.dist(NAMED[name], colour) > 40:
        name = "a colour"
    return f"{name} {colour}"


def even(image):
    """The colour of a picture of one colour; None for any other."""
    extrema = image.getextrema()
    if any(high - low > 2 for low, high in extrema):
        return None
    return tuple((low + high) / 2 for low, high in extrema)


def mean_colour(image, box=None):
    part = image.crop(box) if box else image
    pixels = list(part.getdata())
    return tuple(sum(pixel[channel] for pixel in pixels) / len(pixels)
                 for channel in range(3))


def differing(yours, expected, tolerance=TOLERANCE):
    """The mask of the pixels more than `tolerance` off, and their count."""
    difference = ImageChops.difference(yours, expected).convert("L")
    mask = difference.point(lambda value: 255 if value > tolerance else 0)
    return mask, sum(1 for value in mask.getdata() if value)


def difference_picture(yours, expected):
    """Your picture dimmed, with the pixels that differ from the expected one in
    magenta."""
    mask, _ = differing(yours, expected)
    dimmed = yours.point(lambda value: value // 3)
    return Image.composite(Image.new("RGB", yours.size, NAMED["magenta"]), dimmed, mask)


@dataclass
class Shape:
    box: tuple  # left, top, right, bottom, the right and bottom past the shape
    pixels: int
    colour: tuple  # mean
    plain: bool  # all of one colour

    @property
    def width(self):
        return self.box[2] - self.box[0]

    @property
    def height(self):
        return self.box[3] - self.box[1]

    @property
    def centre(self):
        return ((self.box[0] + self.box[2]) / 2, (self.box[1] + self.box[3]) / 2)


def shapes(image):
    """What is drawn on the background (the top-left pixel's colour): the connected
    regions of other pixels, left to right, found from their runs along the rows."""
    width, height = image.size
    pixels = image.load()
    background = pixels[0, 0]
    parent = {}

    def root(run):
        while parent[run] != run:
            parent[run] = parent[parent[run]]
            run = parent[run]
        return run

    above = []
    runs = []
    for y in range(height):
        row, x = [], 0
        while x < width:
            if pixels[x, y] == background:
                x += 1
                continue
            start = x
            while x < width and pixels[x, y] != background:
                x += 1
            run = (y, start, x)
            parent[run] = run
            row.append(run)
            for other in above:  # runs touching across the row boundary, corners too
                if other[1] <= x and start <= other[2]:
                    parent[root(other)] = root(run)
        runs += row
        above = row
    groups = {}
    for run in runs:
        groups.setdefault(root(run), []).append(run)
    found = []
    for group in groups.values():
        count = sum(end - start for _, start, end in group)
        if count < 20:  # a stray pixel or two, not a shape
            continue
        box = (min(start for _, start, _ in group), min(y for y, _, _ in group),
               max(end for _, _, end in group), max(y for y, _, _ in group) + 1)
        colours = [pixels[x, y] for y, start, end in group for x in range(start, end)]
        mean = tuple(sum(colour[channel] for colour in colours) / len(colours)
                     for channel in range(3))
        plain = all(max(colour[channel] for colour in colours) -
                    min(colour[channel] for colour in colours) <= 4 for channel in range(3))
        found.append(Shape(box, count, mean, plain))
    return sorted(found, key=lambda shape: shape.box[0])


def shape_words(shape):
    if shape.plain:
        return f"plain {colour_words(shape.colour)}"
    return "of several colours blended across it"


def numbered(count, thing):
    return f"{count} {thing}{'' if count == 1 else 's'}"


def describe_shapes(yours, expected, check):
    """The shapes' number, sizes, places and colours, where they differ."""
    names = check.get("shapes", [])
    mine, theirs = shapes(yours), shapes(expected)
    if not mine:
        return ["your window is all " + colour_words(yours.getpixel((0, 0))) +
                ": nothing is drawn on it" + (
                    f"; it should show {' and '.join('the ' + n for n in names)}"
                    if names and theirs else "")]
    if len(mine) != len(theirs):
        return [f"your window shows {numbered(len(mine), 'separate shape')}; it should show "
                f"{len(theirs)}" +
                (f": {' and '.join('the ' + name for name in names)}"
                 if len(names) == len(theirs) else "")]
    says = []
    for index, (shape, expected_shape) in enumerate(zip(mine, theirs)):
        name = names[index] if index < len(names) and len(names) == len(theirs) else (
            f"shape {index + 1} from the left")
        if abs(shape.height - expected_shape.height) > SIZE_SLACK:
            says.append(f"the {name} is {shape.height} px tall; it should be about "
                        f"{expected_shape.height} px")
        if abs(shape.width - expected_shape.width) > SIZE_SLACK:
            says.append(f"the {name} is {shape.width} px wide; it should be about "
                        f"{expected_shape.width} px")
        if math.dist(shape.centre, expected_shape.centre) > SIZE_SLACK:
            says.append(f"the {name}'s middle is at {point(shape.centre)}; it should be at "
                        f"about {point(expected_shape.centre)}")
        if shape.plain != expected_shape.plain or math.dist(shape.colour,
                                                            expected_shape.colour) > 12:
            says.append(f"the {name} is {shape_words(shape)}; it should be "
                        f"{shape_words(expected_shape)}")
    return says


def point(xy):
    return f"({round(xy[0])}, {round(xy[1])})"


def describe_colour(yours, expected, check):
    mine, theirs = even(yours), even(expected)
    if mine is None:
        return [f"your window is not of one colour; it should be an even "
                f"{colour_words(theirs)}"]
    return [f"your window is an even {colour_words(mine)}; it should be an even "
            f"{colour_words(theirs)}"]


QUAD = (300, 0, 640, 480)  # picture_quad's quad, right of the triangle
CHANNELS = ("red", "green", "blue")


def describe_quad(yours, expected, check):
    """picture_quad's quad: turned over, mirrored, of another size or other colours."""
    mine, theirs = yours.crop(QUAD), expected.crop(QUAD)
    mine_box, their_box = mine.getbbox(), theirs.getbbox()
    if not mine_box:
        return ["nothing is drawn right of the triangle; the picture should be there"]
    flipped = mine.crop(mine_box).transpose(Image.Transpose.FLIP_TOP_BOTTOM)
    mirrored = mine.crop(mine_box).transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    if mine_box == their_box:
        for turned, words in ((flipped, "upside down"), (mirrored, "mirrored left to right")):
            if differing(turned, theirs.crop(their_box))[1] <= STRAY:
                return [f"the picture is {words}"]
    says = []
    width, height = mine_box[2] - mine_box[0], mine_box[3] - mine_box[1]
    their_width, their_height = their_box[2] - their_box[0], their_box[3] - their_box[1]
    if abs(width - their_width) > SIZE_SLACK or abs(height - their_height) > SIZE_SLACK:
        says.append(f"the picture is {width} × {height} px; it should be {their_width} × "
                    f"{their_height} px")
    for name, channel, their_channel in zip(CHANNELS, mean_colour(mine, mine_box),
                                            mean_colour(theirs, their_box)):
        if abs(channel - their_channel) > 8:
            says.append(f"the picture's {name} is {round(channel)} of 255 on average; it "
                        f"should be about {round(their_channel)}")
    return says


def median_run(image):
    """How far apart, in pixels, the colour changes along the rows and the columns of a
    picture lie, as a median: small where it is smooth, a block's side where it is made
    of blocks."""
    pixels, (width, height) = image.load(), image.size
    gaps = []
    for lines, length, at in ((height, width, lambda line, i: pixels[i, line]),
                              (width, height, lambda line, i: pixels[line, i])):
        for line in range(0, lines, 4):
            last = None
            for i in range(1, length):
                if at(line, i) != at(line, i - 1):
                    if last is not None:
                        gaps.append(i - last)
                    last = i
    gaps.sort()
    return gaps[len(gaps) // 2] if gaps else 0


def describe_filter(yours, expected, check, name=""):
    """picture_quad's picture drawn larger than its texels (after the key was held) or
    smaller (at its first size): blocks or blends."""
    if name != "held":
        return [f"at its first size, where the picture is drawn smaller than its texels "
                f"and the minification filter decides, it differs from the expected "
                f"picture in {differing(yours, expected)[1]} pixels"]
    mine, theirs = median_run(yours), median_run(expected)
    if mine < theirs:
        return [f"after {check['hold']} was held for {check['held']} frames the picture "
                f"is soft, its colour changing every {mine} px or so; it should be made "
                f"of square blocks, one for each texel, its colour changing every {theirs} "
                "px or so"]
    return describe_quad(yours, expected, check)


DESCRIBE = {"shapes": describe_shapes, "colour": describe_colour, "quad": describe_quad,
            "filter": describe_filter}


def compare(yours, expected, check, where="", name=""):
    """Whether a picture is the expected one, and what differs in words."""
    _, count = differing(yours, expected)
    if count <= STRAY:
        return True, []
    describe = DESCRIBE[check.get("describe", "shapes")]
    says = (describe(yours, expected, check, name) if describe is describe_filter else
            describe(yours, expected, check))
    if not says:
        box = differing(yours, expected)[0].getbbox()
        says = [f"{count} pixels differ from the expected picture, between "
                f"{point(box[:2])} and {point(box[2:])}: the difference picture shows them"]
    return False, [where + said for said in says]


# --- judging ----------------------------------------------------------------------------

def judge_same(yours, expected, check):
    """Every picture as the reference's; for a run of frames, the first that differs,
    and where the reference turns all black."""
    names = list(expected.pictures)
    blank = next((name for name in names if not expected.pictures[name].getbbox()), None)
    for name in names:
        many = len(names) > 1
        same, says = compare(yours.pictures[name], expected.pictures[name], check,
                             f"in {name}, " if many and name.startswith("frame") and
                             check.get("describe") != "filter" else "", name)
        if not same:
            if blank and many:
                mine_blank = next((other for other in names
                                   if not yours.pictures[other].getbbox()), None)
                says.append(f"the window should be black from {blank} on" +
                            (f"; yours is black from {mine_blank} on" if mine_blank
                             else "; yours never is"))
            return Judged(False, says, (name, name))
    said = []
    if blank and len(names) > 1:
        said = [f"the shapes are gone from {blank} on, as they should be"]
    return Judged(True, said, (names[-1], names[-1]))


def judge_fade(yours, expected, check):
    """From black up to white a little every frame, back to black, and again."""
    levels = yours.numbers["levels"]
    first = list(yours.pictures)[0]
    uneven = next((frame for frame, grey in levels if grey is None), None)
    if uneven:
        return Judged(False, [f"frame {uneven} is not an even grey: the clear colour "
                              "should have red, green and blue all at the brightness"],
                      (f"frame {uneven}" if f"frame {uneven}" in yours.pictures else first,
                       first))
    greys = [grey for _, grey in levels]
    steps = [after - before for before, after in zip(greys, greys[1:6])]
    if greys[0] > 64:
        return Judged(False, [f"the first frame is grey level {round(greys[0])} of 255; "
                              "a fade in should start from black"], (first, first))
    if all(step == 0 for step in steps) and levels[-1][1] == greys[0]:
        return Judged(False, [f"the window stays at level {round(greys[0])} of 255 "
                              f"over {levels[-1][0]} frames; it should grow brighter every "
                              "frame"], (first, first))
    if any(step < 0 for step in steps) or any(step > 64 for step in steps):
        return Judged(False, ["the first frames go " + ", ".join(
            str(round(grey)) for grey in greys[:6]) + " of 255; each should be a little "
            "brighter than the one before"], (first, first))
    tops, bottoms, rising = [], [], greys[0]
    previous = greys[0]
    for grey in greys[1:]:
        if grey < previous - 16:  # back to black
            tops.append(previous)
            bottoms.append(grey)
        previous = grey
    last = list(yours.pictures)[-1]
    if not tops:
        return Judged(False, [f"in {levels[-1][0]} frames the window only went from level "
                              f"{round(rising)} to {round(greys[-1])} of 255; it should "
                              "reach white and start again from black"], (last, first))
    if min(tops) < 200 or max(bottoms) > 48:
        return Judged(False, [f"the window goes up to level {round(min(tops))} of 255 and "
                              f"back to {round(max(bottoms))}; it should go up to white "
                              "and back to black"], (last, first))
    if len(tops) < 2:
        return Judged(False, ["the window went from black to white and back to black "
                              "once; it should do so over and over"], (last, first))
    per_frame = (levels[5][1] - levels[0][1]) / 5
    pace = (f"about {round(255 / per_frame)} frames" if per_frame > 0 else "many frames")
    return Judged(True, [f"a round from black to white takes {pace}"], (last, last))


def judge_toggle(yours, expected, check):
    """The key switches between two even colours on its press, not its release."""
    pictures = yours.pictures
    colours = {name: even(image) for name, image in pictures.items()}
    key = check["key"]
    uneven = next((name for name, colour in colours.items() if colour is None), None)
    if uneven:
        return Judged(False, [f"after {uneven.replace('keydown', 'pressing')} the window "
                              "is not of one colour"], (uneven, uneven))
    before, first, released, second = (colours[name] for name in (
        "before", "keydown 1", "keyup 1", "keydown 2"))
    if math.dist(before, first) < 8:
        return Judged(False, [f"pressing {key} leaves the window {colour_words(before)}; "
                              "it should switch to another colour"], ("keydown 1", "before"))
    if math.dist(first, released) >= 8:
        return Judged(False, [f"releasing {key} changes the colour again, to "
                              f"{colour_words(released)}; only a press should switch it"],
                      ("keyup 1", "keydown 1"))
    if math.dist(second, before) >= 8:
        return Judged(False, [f"a second press of {key} makes the window "
                              f"{colour_words(second)}; it should switch back to "
                              f"{colour_words(before)}"], ("keydown 2", "before"))
    return Judged(True, [f"{key} switches between {colour_words(before)} and "
                         f"{colour_words(first)}"], ("keydown 1", "keydown 1"))


def judge_corners(yours, expected, check):
    """The square's corners of the check's colours, in any order, blended across it with
    a crease along one diagonal: its middle the mix of one diagonal's two corners."""
    image, wanted = yours.pictures["frame 2"], [tuple(c) for c in check["colours"]]
    reference = shapes(expected.pictures["frame 2"])[-1]
    mine = shapes(image)
    square = next((shape for shape in mine if shape.box[0] > 300), None)
    if not square or math.dist(square.centre, reference.centre) > SIZE_SLACK or abs(
            square.width - reference.width) > SIZE_SLACK:
        return Judged(False, describe_shapes(image, expected.pictures["frame 2"], check) or
                      ["the square is not where it should be"], ("frame 2", "frame 2"))
    left, top, right, bottom = square.box
    spots = {"top left": (left + 3, top + 3), "top right": (right - 4, top + 3),
             "bottom right": (right - 4, bottom - 4), "bottom left": (left + 3, bottom - 4)}
    found = {}
    for where, spot in spots.items():
        colour = image.getpixel(spot)
        found[where] = min(wanted, key=lambda named: math.dist(named, colour))
        if math.dist(found[where], colour) > 40:
            return Judged(False, [f"the square's {where} corner is {colour_words(colour)}; "
                                  "its corners should be " + words_list(wanted)],
                          ("frame 2", "frame 2"))
    if sorted(found.values()) != sorted(wanted):
        return Judged(False, ["the square's corners are " + ", ".join(
            f"{colour_words(colour)} {where}" for where, colour in found.items()) +
            "; they should be " + words_list(wanted) + ", one each"], ("frame 2", "frame 2"))
    middle = image.getpixel((round(square.centre[0]), round(square.centre[1])))
    corners = list(found.values())
    mixes = [tuple((a + b) / 2 for a, b in zip(corners[i], corners[i + 2])) for i in (0, 1)]
    if min(math.dist(middle, mix) for mix in mixes) > 8:
        return Judged(False, [f"the square's middle is {colour_words(middle)}; blended "
                              "from its corners as two triangles, it should be the mix of "
                              "two opposite corners"], ("frame 2", "frame 2"))
    return Judged(True, [], ("frame 2", "frame 2"))


def words_list(colours):
    return ", ".join(colour_words(colour) for colour in colours)


JUDGES = {"same": judge_same, "fade": judge_fade, "toggle": judge_toggle,
          "corners": judge_corners}
