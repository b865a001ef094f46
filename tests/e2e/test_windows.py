"""The Windows build's programs under Wine, on an X server with a window manager as the
desktop programs are, judged by the desktop tests' own checks: each demo's picture, the
ways out, tinted_shapes' full screen, picture_quad's zoom, test picture and failures,
and the messages, which land in stdout.txt and stderr.txt beside the .exe."""

import os

import pytest

from drive.demos import DEMOS
from drive.wine import WinePrefix, WineProgram
from pictures import BROKEN, put_picture, quadrant_picture
from shown import (HEIGHT, START_WIDTH, WIDTH, check_test_picture, first_frame,
                   quadrants_shown, saved_picture, steps, tinted_shapes_drawn, width,
                   wrong_pixels)
from steps import ENDINGS, end, handled, switch_there_and_back

XVFB_ARGS = ["-r"]  # X's key autorepeat off, as for tinted_shapes: a held key stays held
EVERY_DEMO = list(DEMOS)


@pytest.fixture(scope="module")
def prefix():
    """One Wine prefix for the module's programs; its Wine server ends with it."""
    made = WinePrefix()
    yield made
    made.close()


@pytest.fixture
def launch(prefix):
    """Demos start as their .exe under Wine, in the module's prefix."""
    return lambda display, name, **options: WineProgram(display, prefix, name, **options)


def escape(program):
    """Escape ends the program with status 0 and no message."""
    program.keys("Escape")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")


def quadrant_picture_in(folder):
    quadrant_picture().save(os.path.join(folder, "opengl.png"))


# --- the pictures --------------------------------------------------------------------

@pytest.mark.parametrize("name", EVERY_DEMO)
def test_each_demo_shows_its_picture(run, name):
    program = run(name, data=True)
    image = program.wait_for_picture(first_frame(name), "its picture")
    assert image.size == (WIDTH, HEIGHT)
    if name == "tinted_shapes":  # every pixel not on an edge
        assert wrong_pixels(image)[:10] == []


def test_picture_quad_shows_the_framed_part_upright_and_unmirrored(run, tmp_path):
    quadrant_picture_in(tmp_path)
    program = run("picture_quad")
    program.wait_for_picture(quadrants_shown, "the quadrants in their places")
    program.keys("Escape")
    assert program.finish().status == 0


# --- the ways out --------------------------------------------------------------------

@pytest.mark.parametrize("name", EVERY_DEMO)
@pytest.mark.parametrize("ending", ENDINGS)
def test_ending_a_demo_gives_status_0_and_says_nothing(run, tmp_path, name, ending):
    program = run(name, data=True, messages=ending == "window closed")
    program.wait_for_picture(first_frame(name), "its picture")
    outcome = end(program, ending)
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")
    assert not os.path.exists(tmp_path / "stdout.txt")
    assert not os.path.exists(tmp_path / "stderr.txt")
    if ending.startswith("Escape"):  # it ends in the drain that takes the key
        assert program.swaps_after_escape() == 0
    else:  # the iteration that takes the close request draws once more
        assert program.swaps_after_close() == 1


# --- the keys of tinted_shapes and picture_quad --------------------------------------

def test_f11_fills_the_screen_and_f11_again_brings_the_window_back(run):
    program = run("tinted_shapes")
    switch_there_and_back(program)
    assert tinted_shapes_drawn(program.screenshot())
    escape(program)


def test_the_zoom_grows_while_up_is_held_and_shrinks_while_down_is(run, tmp_path):
    quadrant_picture_in(tmp_path)
    program = run("picture_quad")
    program.wait_for_picture(quadrants_shown, "the picture")
    program.keys("Up", action="keydown")
    program.wait_for_picture(lambda image: width(image) >= 1.2 * START_WIDTH, "growth",
                             frames=steps(0.2))
    program.keys("Up", action="keyup")
    handled(program)
    kept = program.screenshot()  # the release keeps the size reached
    handled(program)
    assert program.screenshot().tobytes() == kept.tobytes()
    program.keys("Down", action="keydown")
    program.wait_for_picture(lambda image: width(image) < 0.95 * width(kept), "shrinking",
                             frames=steps(0.1))
    program.keys("Down", action="keyup")
    escape(program)


def test_releasing_return_writes_the_test_picture(run, tmp_path):
    quadrant_picture_in(tmp_path)
    program = run("picture_quad")
    program.wait_for_picture(quadrants_shown, "the picture")
    program.keys("Return", action="keydown")  # nothing yet
    program.keys("Up", action="keydown")  # handled after the Return
    program.wait_for_picture(lambda image: width(image) >= 1.1 * START_WIDTH, "growth",
                             frames=steps(0.1))
    program.keys("Up", action="keyup")
    assert not os.path.exists(tmp_path / "archivo.png")
    program.keys("Return", action="keyup")
    check_test_picture(saved_picture(program), program.cwd)
    escape(program)


# --- the failures --------------------------------------------------------------------

@pytest.mark.parametrize("name", ["no file", "an empty file", "a truncated PNG",
                                  "floating-point colours"])
def test_a_picture_that_cannot_be_shown_ends_picture_quad_with_its_status(run, tmp_path,
                                                                          name):
    make, status = BROKEN[name]
    put_picture(str(tmp_path), make)
    outcome = run("picture_quad").finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (status, "", "")


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_sdl_that_cannot_start_says_so_in_stderr_txt(run, name):
    outcome = run(name, env={"SDL_VIDEODRIVER": "no_such_driver"}).finish()
    assert (outcome.status, outcome.stdout) == (1, "")
    assert outcome.stderr.startswith("No se puede inicializar SDL: ")
    assert outcome.stderr.endswith("\n") and outcome.stderr.count("\n") == 1
    assert len(outcome.stderr) > len("No se puede inicializar SDL: \n")


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_a_window_that_cannot_open_says_so_in_stdout_txt(run, display_without_glx, name):
    outcome = run(name, on=display_without_glx).finish()
    assert (outcome.status, outcome.stderr) == (1, "")
    assert outcome.stdout.startswith('No se puede definir el "video mode": ')
    assert outcome.stdout.endswith("\n") and outcome.stdout.count("\n") == 1
    assert len(outcome.stdout) > len('No se puede definir el "video mode": \n')
