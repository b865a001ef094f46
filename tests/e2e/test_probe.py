# SPDX-License-Identifier: MIT
"""The frame recorder beneath the desktop's programs (./run.sh --probe): a frame's
report agrees with the picture the program drew and names the source line of each call;
the text prints each vertex's window position; the keys given reach the program at the
frames named; what cannot be recorded says so."""

import json
import os
import subprocess
import sys

import pytest

from calls import f32
from drive import ROOT
from drive.demos import DEMOS
from drive.program import Outcome
from probed import background, check_lines, check_vertices, quadrant_texture, source_line
from probe.desktop import RECORDER, environment, report_of
from pictures import quadrant_picture
from shown import close_to, first_frame, pixel

EVERY_DEMO = list(DEMOS)


@pytest.fixture
def probe(run, tmp_path):
    """Starts a demo with the frame recorder beneath it, picture_quad with the quadrant
    picture, and gives the program and the report of frame `frame`."""
    quadrant_picture().save(str(tmp_path / "opengl.png"))

    def start(name, frame=2, keys=()):
        path = str(tmp_path / "report.json")
        program = run(name, data=True, preload=RECORDER, env=environment(path, frame, keys))
        return program, report_of(program, path, frame)
    return start


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_each_vertex_is_where_the_window_shows_it_and_each_call_names_its_line(probe,
                                                                              name):
    program, report = probe(name)
    image = program.wait_for_picture(first_frame(name), "its picture")
    check_vertices(report, image, quadrant_texture())
    check_lines(report)
    assert report["frame"] == 2 and report["window"] == [640, 480]
    assert close_to(pixel(image, (5, 5)), background(report), 1)  # 0.3 is 76.5 levels
    assert report["calls"][-1]["name"] == "SDL_GL_SwapBuffers"
    program.keys("Escape")
    assert program.finish().status == 0


def run_probe(*arguments):
    """python3 -m probe with these arguments, as ./run.sh --probe runs it."""
    environment = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "tools"))
    return subprocess.run([sys.executable, "-m", "probe", *arguments], env=environment,
                          capture_output=True, text=True, timeout=300, check=False)


def test_the_text_says_where_the_squares_upper_right_corner_lands():
    done = run_probe("white_shapes")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    corner = lines.index(next(line for line in lines if "glVertex3f(1, 1, 0)" in line))
    assert "eye      (2.5, 1, \u22126, 1)" in lines[corner + 2]
    assert "clip     (4.527, 2.414, 5.812, 6)" in lines[corner + 3]
    assert "NDC      (0.7544, 0.4024, 0.9686)" in lines[corner + 4]
    assert "window   (561.4, 143.4) px from the top left (GL's y from the bottom 336.6)" \
        in lines[corner + 5]
    assert "white_shapes/white_shapes.cpp:21" in lines[corner]
    assert "projection: a perspective of 45°, aspect 1.333, near 0.1, far 100" in done.stdout


def zoom_after(frames):
    """picture_quad's zoom after Up held for that many frames, stepped as it steps it."""
    zoom = 1.0
    for _ in range(frames):
        zoom = f32(zoom + 1 * f32(0.01))
    return zoom


def test_a_key_held_for_frames_reaches_the_program_then_and_json_gives_the_report():
    done = run_probe("--json", "--key", "Up@1-30", "picture_quad", "40")
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    assert report["frame"] == 40
    scale = next(call for call in report["calls"] if call["name"] == "glScalef")
    aspect = f32(-212 / 452)
    assert scale["arguments"] == [zoom_after(30), f32(aspect * zoom_after(30)), 1]
    assert scale["file"] == "picture_quad/picture_quad.cpp"
    assert source_line(scale["file"], scale["line"]).strip().startswith("glScalef(zoomScale")


@pytest.mark.parametrize("arguments, said", [
    (["--key", "Up@0", "picture_quad"], "the frames count from 1"),
    (["--key", "Up", "picture_quad"], "not KEY@FRAME"),
    (["white_shapes", "0"], "FRAME counts from 1"),
    (["no_such_demo"], "invalid choice"),
], ids=["frame 0", "no frame", "FRAME 0", "no such demo"])
def test_what_cannot_be_asked_for_ends_with_status_2_and_says_why(arguments, said):
    done = run_probe(*arguments)
    assert done.returncode == 2
    assert said in done.stderr and done.stdout == ""


def test_a_program_that_ends_before_the_frame_says_so():
    done = run_probe("--key", "Escape@3", "white_shapes", "5")
    assert done.returncode == 1 and done.stdout == ""
    assert "white_shapes ended before frame 5" in done.stderr
    assert "status=0" in done.stderr


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_the_recorder_beneath_changes_nothing_the_program_does(run, name):
    """Preloaded and asked for no frame, it passes every call on: the same picture, the
    same ending, nothing printed."""
    program = run(name, data=True, preload=RECORDER)
    program.wait_for_picture(first_frame(name), "its picture")
    program.keys("Escape")
    assert program.finish() == Outcome(0, "", "")
