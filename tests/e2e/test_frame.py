# SPDX-License-Identifier: MIT
"""blank_window and white_shapes: their pictures and their GL calls; and the ways in
and out that every demo shares."""

import os

import pytest

from calls import CLEAR_BOTH, END_OF_FRAME, f32, init_scene
from drive.demos import DEMOS
from drive.trace import frames, gl_calls
from shown import (SQUARE, all_grey, check_white_shapes, close_to, first_frame,
                   white_shapes_drawn)
from steps import ENDINGS, end

EVERY_DEMO = list(DEMOS)


INIT_SCENE = init_scene()
PROJECTION = INIT_SCENE[6][1]
WHITE_SHAPES_FRAME = [
    CLEAR_BOTH,
    ("glLoadIdentity",),
    ("glTranslatef", -1.5, 0, -6),
    ("glBegin", "GL_TRIANGLES"),
    ("glVertex3f", 0, 1, 0),
    ("glVertex3f", -1, -1, 0),
    ("glVertex3f", 1, -1, 0),
    ("glEnd",),
    ("glTranslatef", 3, 0, 0),
    ("glBegin", "GL_QUADS"),
    ("glVertex3f", -1, 1, 0),
    ("glVertex3f", 1, 1, 0),
    ("glVertex3f", 1, -1, 0),
    ("glVertex3f", -1, -1, 0),
    ("glEnd",),
    *END_OF_FRAME,
]
BLANK_CLEAR = ("glClear", ("GL_COLOR_BUFFER_BIT",))
BLANK_FRAME = [BLANK_CLEAR, *END_OF_FRAME]
SET_UP = {
    "blank_window": [("glClearColor", f32(0.3), f32(0.3), f32(0.3), 1)],
    "white_shapes": INIT_SCENE,
}
FRAME = {"blank_window": BLANK_FRAME, "white_shapes": WHITE_SHAPES_FRAME}


def test_the_projection_has_the_single_precision_near_plane():
    assert PROJECTION[10] == pytest.approx(-1.002002002031864, abs=1e-15)
    assert PROJECTION[14] == pytest.approx(-0.2002002031864019, abs=1e-16)
    assert PROJECTION[0] == pytest.approx(1.810660171779821, abs=1e-15)


def test_the_depth_buffer_precision_the_guide_gives():
    """docs/white_shapes.md: 0.2 units away gets the middle of the depth range, and
    everything from z = -6 to the far plane shares its last 2 %."""
    def depth(z):  # the window depth of an eye-space z, from 0 (near) to 1 (far)
        return ((PROJECTION[10] * z + PROJECTION[14]) / -z + 1) / 2
    assert depth(-0.2) == pytest.approx(0.5, abs=0.001)
    assert 0.98 < depth(-6) < depth(-100) == pytest.approx(1)


def test_blank_window_is_an_even_grey(run):
    program = run("blank_window")
    image = program.wait_for_picture(all_grey, "an even 0.3 grey")
    assert image.size == (640, 480)


def test_white_shapes_where_the_projection_puts_them(run):
    program = run("white_shapes")
    check_white_shapes(program.wait_for_picture(white_shapes_drawn, "the white shapes"))


@pytest.mark.parametrize("name", ["blank_window", "white_shapes"])
def test_gl_calls_set_up_then_the_same_frame_each_time(run, tmp_path, name):
    trace = str(tmp_path / "calls.trace")
    program = run(name, trace=trace)
    program.wait_for_picture(first_frame(name), "its picture")
    program.keys("Escape")
    assert program.finish().status == 0
    calls = gl_calls(trace)
    set_up = SET_UP[name]
    assert calls[:len(set_up)] == set_up
    runs, rest = frames(calls[len(set_up):])
    assert len(runs) >= 2
    for frame in runs:
        assert frame == FRAME[name]
    # Escape ends the process inside the drain: only blank_window's clear, which comes
    # before the drain, follows the last swap
    assert rest == ([BLANK_CLEAR] if name == "blank_window" else [])


@pytest.mark.parametrize("name", EVERY_DEMO)
@pytest.mark.parametrize("ending", ENDINGS)
def test_ending_a_demo_gives_status_0_and_says_nothing(run, name, ending):
    program = run(name, data=True)
    program.wait_for_picture(first_frame(name), "its picture")
    outcome = end(program, ending)
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")


def test_the_projection_keeps_the_window_proportions_on_a_wide_screen(run, wide_display):
    program = run("white_shapes", on=wide_display)
    image = program.wait_for_picture(white_shapes_drawn, "the white shapes")
    left, top = SQUARE[0]
    right, bottom = SQUARE[2]
    assert close_to(image.crop((330, 0, 640, 480)).getbbox(),
                    (left - 330, top, right - 330, bottom), 1)
    program.keys("Escape")
    assert program.finish().status == 0


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_other_keys_and_the_mouse_change_nothing(run, name):
    program = run(name, data=True)
    shown = first_frame(name)
    before = program.wait_for_picture(shown, "its picture")
    keys = ["a", "Return", "F11", "Up", "Down", "space", "shift+q"]
    program.keys(*[key for key in keys if key not in DEMOS[name].keys])
    program.display.run("xdotool", "mousemove", "--window", program.window(), "100", "100",
                        "click", "1", "click", "3")
    after = program.wait_for_picture(shown, "its picture after the input")
    assert program.running()
    assert list(after.getdata()) == list(before.getdata())
    program.keys("Escape")
    assert program.finish().status == 0


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_sdl_that_cannot_start_says_so_on_stderr(run, name):
    outcome = run(name, env={"SDL_VIDEODRIVER": "no_such_driver"}).finish()
    assert outcome.status == 1
    assert outcome.stdout == ""
    assert outcome.stderr.startswith("No se puede inicializar SDL: ")
    assert outcome.stderr.endswith("\n") and outcome.stderr.count("\n") == 1
    assert len(outcome.stderr) > len("No se puede inicializar SDL: \n")


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_a_window_that_cannot_open_says_so_on_stdout(run, display_without_glx, name):
    outcome = run(name, on=display_without_glx).finish()
    assert outcome.status == 1
    assert outcome.stderr == ""
    assert outcome.stdout.startswith('No se puede definir el "video mode": ')
    assert outcome.stdout.endswith("\n") and outcome.stdout.count("\n") == 1
    assert len(outcome.stdout) > len('No se puede definir el "video mode": \n')


def test_the_demos_run_on_the_sdl_this_run_is_for(run):
    """ctest runs this file once on each SDL 1.2 library (see tests/CMakeLists.txt) and
    names in DEMO_SDL_DIR the directory the demos' library must be loaded from."""
    expected = os.environ.get("DEMO_SDL_DIR")
    if not expected:
        pytest.skip("DEMO_SDL_DIR is not set: ctest sets it")
    program = run("blank_window")
    program.window()
    with open(f"/proc/{program.process.pid}/maps") as maps:
        loaded = {os.path.dirname(os.path.realpath(fields[5]))
                  for fields in (line.split(None, 5) for line in maps)
                  if len(fields) == 6 and "/libSDL-1.2.so" in fields[5]}
    assert loaded == {os.path.realpath(expected)}
    program.keys("Escape")
    assert program.finish().status == 0
