# SPDX-License-Identifier: MIT
"""picture_quad: the framed part of "opengl.png" on the quad, upright and in its
proportions, for pictures of every kind; the failures of the picture; the zoom while an
arrow key is held; the test picture written on the release of Return."""

import os

import pytest
from PIL import Image

from calls import CLEAR_BOTH, END_OF_FRAME, TINTED_TRIANGLE, f32, init_scene
from drive.program import BIN, finish_in_memory
from drive.trace import frames, gl_calls
from pictures import BROKEN, PICTURES, QUADRANTS, put_picture, quadrant_picture
from shown import (ASPECT, CENTRE, START_WIDTH, STEP, check_quad_frame, check_test_picture,
                   close_to, quadrants_shown, saved_picture, shown_at, steps, width)
from steps import handled


def uploaded(call):
    """The picture a glTexImage2D call uploads: BGR rows from the bottom up, each but
    the last padded to 4 bytes, which is all that GL reads."""
    width, height, pixels = call[4], call[5], call[9]
    pitch = (width * 3 + 3) // 4 * 4
    assert len(pixels) == pitch * (height - 1) + width * 3
    rows = [pixels[row * pitch:row * pitch + width * 3] for row in range(height)]
    bgr = b"".join(reversed(rows))
    rgb = bytearray(bgr)
    rgb[0::3], rgb[2::3] = bgr[2::3], bgr[0::3]
    return Image.frombytes("RGB", (width, height), bytes(rgb))


def texture_set_up(texture, width, height):
    return [
        ("glGetError",),
        ("glEnable", "GL_TEXTURE_2D"),
        ("glGenTextures", 1, [texture]),
        ("glBindTexture", "GL_TEXTURE_2D", texture),
        ("glTexParameteri", "GL_TEXTURE_2D", "GL_TEXTURE_WRAP_S", "GL_CLAMP"),
        ("glTexParameteri", "GL_TEXTURE_2D", "GL_TEXTURE_WRAP_T", "GL_CLAMP"),
        ("glTexParameteri", "GL_TEXTURE_2D", "GL_TEXTURE_MAG_FILTER", "GL_LINEAR"),
        ("glTexParameteri", "GL_TEXTURE_2D", "GL_TEXTURE_MIN_FILTER", "GL_LINEAR"),
        ("glTexImage2D", "GL_TEXTURE_2D", 0, "GL_RGB16", width, height, 0, "GL_BGR",
         "GL_UNSIGNED_BYTE"),
        ("glGetError",),
        ("glDisable", "GL_TEXTURE_2D"),
    ]


def picture_frame(texture, zoom):
    left, right, top, bottom = 49 / 512, 501 / 512, 249 / 512, 461 / 512
    return [
        CLEAR_BOTH,
        ("glLoadIdentity",),
        *TINTED_TRIANGLE,
        ("glEnable", "GL_TEXTURE_2D"),
        ("glBindTexture", "GL_TEXTURE_2D", texture),
        ("glColor3f", 1, 1, 1),
        ("glTranslatef", 1.5, 0, 6),
        ("glScalef", zoom, f32(ASPECT * zoom), 1),
        ("glTranslatef", -1.5, 0, -6),
        ("glBegin", "GL_QUADS"),
        ("glTexCoord2f", left, top), ("glVertex3f", 0.5, 1, -6),
        ("glTexCoord2f", right, top), ("glVertex3f", 2.5, 1, -6),
        ("glTexCoord2f", right, bottom), ("glVertex3f", 2.5, -1, -6),
        ("glTexCoord2f", left, bottom), ("glVertex3f", 0.5, -1, -6),
        ("glEnd",),
        ("glDisable", "GL_TEXTURE_2D"),
        *END_OF_FRAME,
    ]


def run_set_up(calls):
    """Checks the calls up to the first frame; returns the texture's name and the
    glTexImage2D call, and the calls after the set-up."""
    scene = init_scene()
    assert calls[:len(scene)] == scene
    texture = calls[len(scene) + 2][2][0]
    upload = calls[len(scene) + 8]
    expected = texture_set_up(texture, upload[4], upload[5])
    got = calls[len(scene):len(scene) + len(expected)]
    assert got[:8] == expected[:8] and got[9:] == expected[9:]
    assert upload[:-1] == expected[8]
    return texture, upload, calls[len(scene) + len(expected):]


# --- the picture ---------------------------------------------------------------------

@pytest.mark.parametrize("name", PICTURES)
def test_every_kind_of_picture_is_shown_whole_upright_and_unmirrored(run, tmp_path, name):
    kind = PICTURES[name]
    put_picture(str(tmp_path), kind.write)
    trace = str(tmp_path / "calls.trace")
    program = run("picture_quad", trace=trace)
    program.wait_for_picture(
        lambda image: quadrants_shown(image, kind.quadrants(), kind.tolerance + 1),
        f"the quadrants of the {name}")
    program.keys("Escape")
    assert program.finish().status == 0
    _, upload, _ = run_set_up(gl_calls(trace))
    # the upload reads exactly the decoded picture, converted to 24 bits
    texels, expected = uploaded(upload), kind.texels()
    assert texels.size == expected.size
    if kind.tolerance == 0:
        assert texels.tobytes() == expected.tobytes()
    else:  # a lossy picture: close on the whole, though edges ring
        differences = [abs(a - b) for a, b in zip(texels.tobytes(), expected.tobytes())]
        assert sum(differences) / len(differences) <= kind.tolerance / 4


def test_the_quad_frames_the_rectangle_in_its_own_proportions(run, tmp_path):
    quadrant_picture().save(tmp_path / "opengl.png")
    program = run("picture_quad")
    check_quad_frame(program.wait_for_picture(quadrants_shown, "the picture"))


REFUSED_WITHIN = 30  # seconds, however busy the machine: a refusal takes a fraction of one
REFUSED_IN_MIB = 512  # of resident memory at the most: the window takes about 100


@pytest.mark.parametrize("name", BROKEN)
def test_a_picture_that_cannot_be_used_ends_with_its_status(run, tmp_path, name):
    make, status = BROKEN[name]
    put_picture(str(tmp_path), make)
    program = run("picture_quad", bound=REFUSED_WITHIN)
    outcome, resident = finish_in_memory(program)
    assert resident < REFUSED_IN_MIB, f"{resident:.0f} MiB resident at the peak"
    assert (outcome.status, outcome.stdout, outcome.stderr) == (status, "", "")


# --- the zoom ------------------------------------------------------------------------

def zooms(calls):
    """Each frame's zoom factor, after checking the frame's calls against it."""
    texture, _, rest = run_set_up(calls)
    runs, _ = frames(rest)
    factors = []
    for frame in runs:
        zoom = next(call for call in frame if call[0] == "glScalef")[1]
        assert frame == picture_frame(texture, zoom)
        factors.append(zoom)
    return factors


def held_keys(factors):
    """The count of held arrow keys (Up +1, Down -1) from one frame to the next, with
    each change checked to be exactly that count times the single-precision 0.01, added
    in double precision and stored as a float; runs of the same count are merged."""
    counts = []
    for before, after in zip([1.0] + factors, factors):
        count = next((k for k in (-2, -1, 0, 1, 2) if f32(before + k * STEP) == after), None)
        assert count is not None, (before, after)
        if not counts or counts[-1] != count:
            counts.append(count)
    return counts


def test_up_grows_both_keys_hold_down_shrinks_and_release_keeps(run, tmp_path):
    quadrant_picture().save(tmp_path / "opengl.png")
    trace = str(tmp_path / "calls.trace")
    program = run("picture_quad", trace=trace)
    program.wait_for_picture(quadrants_shown, "the picture")

    program.keys("Up", action="keydown")
    program.wait_for_picture(lambda image: width(image) >= 1.2 * START_WIDTH, "growth",
                             frames=steps(0.2))
    program.keys("Down", action="keydown")  # both held
    handled(program)
    held = program.screenshot()
    handled(program)
    assert program.screenshot().tobytes() == held.tobytes()

    program.keys("Up", action="keyup")  # Down alone
    program.wait_for_picture(lambda image: width(image) < 0.95 * width(held), "shrinking",
                             frames=steps(0.1))
    program.keys("Down", action="keyup")
    handled(program)
    kept = program.screenshot()
    handled(program)
    assert program.screenshot().tobytes() == kept.tobytes()

    program.keys("Escape")
    assert program.finish().status == 0
    factors = zooms(gl_calls(trace))
    assert factors[0] == 1.0
    assert held_keys(factors) == [0, 1, 0, -1, 0]
    # the pictures held still stand about the quad's centre at the zooms of those frames
    both_held = next(after for before, after in zip(factors, factors[1:])
                     if before == after and before > 1)
    assert shown_at(held, both_held)
    if abs(factors[-1]) >= 0.2:  # nearer zero the picture is too small to look at
        assert shown_at(kept, factors[-1])


def turned_over(image, offset=20):
    """Whether the picture stands turned half a turn about its centre: beside the centre
    each quadrant shows the colour of the one diagonally opposite. This holds for any
    zoom below about -0.5, however large the picture has grown."""
    x, y = CENTRE
    return all(close_to(image.getpixel((round(x + dx), round(y + dy))), colour) for
               (dx, dy), colour in (((-offset, -offset), QUADRANTS["right", "bottom"]),
                                    ((offset, -offset), QUADRANTS["left", "bottom"]),
                                    ((-offset, offset), QUADRANTS["right", "top"]),
                                    ((offset, offset), QUADRANTS["left", "top"])))


def test_down_held_shrinks_through_zero_to_a_picture_turned_half_a_turn(run, tmp_path):
    quadrant_picture().save(tmp_path / "opengl.png")
    trace = str(tmp_path / "calls.trace")
    program = run("picture_quad", trace=trace)
    program.wait_for_picture(quadrants_shown, "the picture")
    program.keys("Down", action="keydown")
    program.wait_for_picture(turned_over, "the picture turned over", frames=steps(1.5))
    program.keys("Down", action="keyup")
    handled(program)
    assert turned_over(program.screenshot())
    program.keys("Escape")
    assert program.finish().status == 0
    factors = zooms(gl_calls(trace))
    assert held_keys(factors) == [0, -1, 0]
    assert factors[-1] < -0.5 and 0.0 not in factors  # through zero, never on it


# --- the test picture ----------------------------------------------------------------

def test_releasing_return_writes_the_test_picture_and_leaves_the_frames(run, tmp_path):
    quadrant_picture().save(tmp_path / "opengl.png")
    (tmp_path / "archivo.png").write_bytes(b"stale")
    program = run("picture_quad")
    program.wait_for_picture(quadrants_shown, "the picture")

    program.keys("Return", action="keydown")  # nothing yet
    program.keys("Up", action="keydown")
    program.wait_for_picture(lambda image: width(image) >= 1.1 * START_WIDTH, "growth",
                             frames=steps(0.1))
    program.keys("Up", action="keyup")
    assert (tmp_path / "archivo.png").read_bytes() == b"stale"

    program.keys("Return", action="keyup")
    check_test_picture(saved_picture(program), program.cwd)
    before = program.screenshot()
    os.unlink(tmp_path / "archivo.png")
    program.keys("Return")  # every release writes it anew
    check_test_picture(saved_picture(program), program.cwd)
    assert program.screenshot().tobytes() == before.tobytes()
    program.keys("Escape")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")


def test_the_test_picture_has_the_window_size_on_a_wide_screen(run, wide_display, tmp_path):
    quadrant_picture().save(tmp_path / "opengl.png")
    program = run("picture_quad", on=wide_display)
    program.wait_for_picture(quadrants_shown, "the picture in its proportions")
    program.keys("Return")
    check_test_picture(saved_picture(program), program.cwd)
    program.keys("Escape")
    assert program.finish().status == 0


def test_a_save_that_cannot_be_written_changes_nothing_else(run, tmp_path):
    quadrant_picture().save(tmp_path / "opengl.png")
    (tmp_path / "archivo.png").mkdir()
    program = run("picture_quad")
    program.wait_for_picture(quadrants_shown, "the picture")
    program.keys("Return")
    program.keys("Up", action="keydown")  # handled after the release of Return
    program.wait_for_picture(lambda image: width(image) >= 1.1 * START_WIDTH, "growth",
                             frames=steps(0.1))
    program.keys("Up", action="keyup")
    assert program.running()
    assert list((tmp_path / "archivo.png").iterdir()) == []
    program.keys("Escape")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")


# --- the sample picture --------------------------------------------------------------

def test_the_sample_picture_fills_the_framed_rectangle_and_shows_its_orientation():
    picture = Image.open(os.path.join(BIN, "opengl.png"))
    assert (picture.size, picture.mode) == ((512, 512), "RGB")
    # rows counted from the top: the rectangle is rows 51 to 262, columns 49 to 500
    scene = picture.crop((49, 51, 501, 263))
    mat = set(picture.crop((0, 0, 512, 51)).getdata()) | set(
        picture.crop((0, 263, 512, 512)).getdata())
    assert len(mat) == 1  # one plain colour around the scene
    edges = [scene.getpixel((x, y)) for x in range(452) for y in (0, 211)] + \
        [scene.getpixel((x, y)) for x in (0, 451) for y in range(212)]
    assert not set(edges) & mat  # the scene reaches every edge of the rectangle

    def unlike(turned):  # mean difference of a level from the scene turned so
        a, b = scene.tobytes(), scene.transpose(turned).tobytes()
        return sum(abs(x - y) for x, y in zip(a, b)) / len(a)

    assert unlike(Image.Transpose.FLIP_LEFT_RIGHT) > 20
    assert unlike(Image.Transpose.FLIP_TOP_BOTTOM) > 20
