# SPDX-License-Identifier: MIT
"""tinted_shapes: the colours blended across the triangle beside the cyan square, and
F11's switch between the window and the full screen, as the screen shows it, as SDL is
asked for it, and in the GL calls around it."""

import time

import pytest

from calls import CLEAR_BOTH, END_OF_FRAME, TINTED_TRIANGLE, init_scene
from drive.program import INTERPOSER
from drive.trace import frames, gl_calls
from shown import check_tinted_shapes, tinted_shapes_drawn
from steps import FULL_SCREEN, SWITCH, WINDOW, switch_there_and_back, wait_for_mode

# X's own key autorepeat off: SDL 1.2 drops a repeat's release and press only when both
# have reached it, so on a busy machine a held key now and then arrives as pressed again.
# With it off a held key stays one press, and only the program could repeat it.
XVFB_ARGS = ["-r"]

REFUSED = 'No se puede definir el "video mode": video mode refused for the test\n'

INIT_SCENE = init_scene()
TINTED_FRAME = [
    CLEAR_BOTH,
    ("glLoadIdentity",),
    *TINTED_TRIANGLE,
    ("glColor3f", 0, 1, 1),
    ("glBegin", "GL_QUADS"),
    ("glVertex3f", 0.5, 1, -6),
    ("glVertex3f", 2.5, 1, -6),
    ("glVertex3f", 2.5, -1, -6),
    ("glVertex3f", 0.5, -1, -6),
    ("glEnd",),
    *END_OF_FRAME,
]


# --- the video-mode requests --------------------------------------------------------

FRAME = "frame"  # logged at the first buffer swap after a request


def logged(log):
    """What the interposer logged: the flags of each SDL_SetVideoMode request, and FRAME
    once a frame has followed."""
    lines = log.read_text().split() if log.exists() else []
    return [line if line == FRAME else int(line, 16) for line in lines]


def requested(log):
    return [entry for entry in logged(log) if entry != FRAME]


def start_watched(run, tmp_path, trace=False, **requests):
    """Starts tinted_shapes through the interposer, which logs into tmp_path/requests;
    VIDEO_MODE_FAIL and the like come as keyword arguments, lists of request numbers."""
    log = tmp_path / "requests"
    env = {"VIDEO_MODE_LOG": str(log)}
    env.update({name: ",".join(map(str, numbers)) for name, numbers in requests.items()})
    program = run("tinted_shapes", preload=INTERPOSER, env=env,
                  trace=str(tmp_path / "calls.trace") if trace else None)
    program.wait_for_picture(tinted_shapes_drawn, "the tinted shapes")
    return program, log


def switched(program, log, count, mode):
    """Waits for a request past the first `count` and a frame after the last, then for
    the screen to show the mode."""
    program.wait_for(lambda: len(requested(log)) > count and logged(log)[-1] == FRAME,
                     "a video-mode request and a frame after it", settle=SWITCH)
    wait_for_mode(program, mode)


def press_f11(program, log, mode):
    """Presses F11, waits until the screen shows the mode it asks for, and releases it,
    as switch_there_and_back does."""
    count = len(requested(log))
    program.keys("F11", action="keydown")
    switched(program, log, count, mode)
    program.keys("F11", action="keyup")


MARKER = "glStringMarkerGREMEDY"  # left among the GL calls by the interposer


def scene_then_frames(calls):
    """Checks that calls are initScene's, then whole frames and nothing else; returns
    how many frames."""
    assert calls[:len(INIT_SCENE)] == INIT_SCENE, calls[:len(INIT_SCENE)]
    runs, rest = frames(calls[len(INIT_SCENE):])
    assert rest == [], rest  # a request or Escape comes right after a swap or initScene
    assert all(frame == TINTED_FRAME for frame in runs)
    return len(runs)


def requests_in_calls(trace):
    """The requests the interposer marked in the GL calls of a traced run: for each, its
    flags and whether a frame was drawn before the next request. The window's calls and
    those after each request must be initScene's, then whole frames and nothing else."""
    window, requests = [], []
    calls = window
    for call in gl_calls(trace):
        if call[0] == MARKER:
            calls = []
            requests.append((int(call[2].split()[-1], 16), calls))
        else:
            calls.append(call)
    assert scene_then_frames(window)
    return [(flags, scene_then_frames(calls) > 0) for flags, calls in requests]


# --- the tests ----------------------------------------------------------------------

def test_corners_blend_across_the_triangle_beside_a_cyan_square(run):
    program = run("tinted_shapes")
    image = program.wait_for_picture(tinted_shapes_drawn, "the tinted shapes")
    check_tinted_shapes(image)


def test_f11_fills_the_screen_and_f11_again_brings_the_window_back(run):
    program = run("tinted_shapes")
    switch_there_and_back(program)
    program.keys("Escape")
    assert program.finish().status == 0


def tap(*keys):
    return lambda program, log: program.keys(*keys)


def tap_f11(*modes):
    """Presses F11 once for each mode that the screen is to show after it."""
    def press(program, log):
        for mode in modes:
            press_f11(program, log, mode)
    return press


def hold_f11(shown):
    """Holds F11 down past SDL's key-repeat delay; the screen is to show `shown`."""
    def press(program, log):
        program.keys("F11", action="keydown")
        switched(program, log, 1, shown)
        time.sleep(2)  # well past the 500 ms after which SDL's key repeat, if on, repeats
        program.keys("F11", action="keyup")
    return press


@pytest.mark.parametrize("press, failing, requests", [
    (tap_f11(FULL_SCREEN), [], [WINDOW, FULL_SCREEN]),
    (tap_f11(FULL_SCREEN, WINDOW, FULL_SCREEN), [],
     [WINDOW, FULL_SCREEN, WINDOW, FULL_SCREEN]),
    (hold_f11(FULL_SCREEN), [], [WINDOW, FULL_SCREEN]),
    # a new video mode resets SDL's key state, and any key repeat with it; a refused
    # request leaves the key held
    (hold_f11(WINDOW), [2], [WINDOW, FULL_SCREEN]),
    (tap("a", "Return", "Up", "Down", "space", "Tab", "F1", "F10", "F12", "shift+q"), [],
     [WINDOW]),
], ids=["F11 pressed", "F11 pressed three times", "F11 held", "F11 held, switch refused",
        "other keys"])
def test_each_f11_key_down_asks_for_the_other_mode(run, tmp_path, press, failing,
                                                   requests):
    program, log = start_watched(run, tmp_path, VIDEO_MODE_FAIL=failing)
    press(program, log)  # each switch shown before the next key
    program.keys("Escape")  # handled after every key pressed before it
    outcome = program.finish()
    assert outcome.status == 0
    assert (outcome.stdout, outcome.stderr) == (REFUSED if failing else "", "")
    assert requested(log) == requests


def own_stderr(outcome):
    """Standard error without apitrace's own lines."""
    return [line for line in outcome.stderr.splitlines()
            if not line.startswith("apitrace")]


def test_initscene_follows_every_switch_at_once(run, tmp_path):
    program, log = start_watched(run, tmp_path, trace=True)
    modes = [FULL_SCREEN, WINDOW, FULL_SCREEN]
    for mode in modes:
        press_f11(program, log, mode)
    program.keys("Escape")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, own_stderr(outcome)) == (0, "", [])
    assert logged(log) == [WINDOW, FRAME, FULL_SCREEN, FRAME, WINDOW, FRAME, FULL_SCREEN,
                           FRAME]
    assert requests_in_calls(str(tmp_path / "calls.trace")) == [(mode, True) for mode in modes]


@pytest.mark.parametrize("failing, shown, requests", [
    # the window stays; the flag says full screen, so the next F11 asks for the window
    (2, [WINDOW, WINDOW, FULL_SCREEN], [FULL_SCREEN, WINDOW, FULL_SCREEN]),
    # the full screen stays; the next F11 asks for the full screen again
    (3, [FULL_SCREEN, FULL_SCREEN, FULL_SCREEN, WINDOW],
     [FULL_SCREEN, WINDOW, FULL_SCREEN, WINDOW]),
], ids=["to the full screen", "back to the window"])
def test_a_refused_switch_says_so_and_the_program_carries_on(run, tmp_path, failing,
                                                            shown, requests):
    program, log = start_watched(run, tmp_path, trace=True, VIDEO_MODE_FAIL=[failing])
    for mode in shown:
        press_f11(program, log, mode)
    program.keys("Escape")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, own_stderr(outcome)) == (0, REFUSED, [])
    assert requested(log) == [WINDOW, *requests]
    # initScene right after the refused request too, on the context already there, and
    # frames after it
    assert requests_in_calls(str(tmp_path / "calls.trace")) == [
        (flags, True) for flags in requests]


@pytest.mark.parametrize("failing", [[], [2]], ids=["both switch", "the first refused"])
def test_two_f11_in_one_drain_switch_twice_before_the_next_frame(run, tmp_path, failing):
    # the interposer queues a second F11 key-down while the first is being handled
    program, log = start_watched(run, tmp_path, trace=True, VIDEO_MODE_PUSH_F11=[2],
                                 VIDEO_MODE_FAIL=failing)
    press_f11(program, log, WINDOW)
    program.keys("Escape")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout) == (0, REFUSED if failing else "")
    assert logged(log) == [WINDOW, FRAME, FULL_SCREEN, WINDOW, FRAME]
    assert requests_in_calls(str(tmp_path / "calls.trace")) == [
        (FULL_SCREEN, False), (WINDOW, True)]
