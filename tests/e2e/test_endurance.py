# SPDX-License-Identifier: MIT
"""The demos run as long as a person likes: thousands of frames and a hundred saves with
resident memory flat after a warm-up, bursts of thousands of input events drained
without losing the Escape behind them, and SIGTERM or SIGINT, which SDL turns into a
close request, ending with status 0."""

import os
import signal

import pytest

from drive.demos import DEMOS
from drive.program import drawn
from shown import saved_picture

WARM_UP = 2000  # frames, and a tenth of the saves, before memory is first measured
FRAMES = 10000  # frames after the warm-up
SAVES = {"picture_quad": 100}  # releases of Return after the warm-up
SAMPLE = 500  # frames between two readings of resident memory
SLACK_KB = 6144  # what resident memory may vary by: the allocators keep some freed memory
SOAK_BOUND = 900  # seconds for the whole soak: the sanitizers' build draws slowly


def save(program):
    program.keys("Return")
    saved_picture(program)
    os.unlink(os.path.join(program.cwd, "archivo.png"))


def readings(program, frames, saves):
    """Runs the demo on for `frames` frames, and `saves` saves spread over the first of
    them, reading its resident memory every SAMPLE frames."""
    start, taken = program.swaps(), []
    for done in range(frames // SAMPLE):
        for _ in range(saves * (done + 1) // (frames // SAMPLE) - saves * done //
                       (frames // SAMPLE)):
            save(program)
        program.reach(start + (done + 1) * SAMPLE)
        taken.append(program.resident_kb())
    return taken


@pytest.mark.parametrize("name", list(DEMOS))
def test_resident_memory_stays_flat_over_thousands_of_frames_and_saves(run, name):
    program = run(name, data=True, bound=SOAK_BOUND)
    program.wait_for_picture(drawn, "a frame")
    saves = SAVES.get(name, 0)
    before = readings(program, WARM_UP, saves // 10)
    after = readings(program, FRAMES, saves)
    program.keys("Escape")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")
    if os.environ.get("DEMO_SANITIZED"):
        return  # AddressSanitizer keeps freed memory in quarantine: only its checks count
    growth = max(after[-4:]) - max(before)
    assert growth <= SLACK_KB, (before, after)


def key_burst(window, count):
    """xdotool arguments for `count` presses and releases of keys that every demo takes
    cheaply, into the focused window, then Escape."""
    keys = ["a", "space", "Up", "Down", "shift+x"]
    return ["key", "--delay", "0", *(keys[i % len(keys)] for i in range(count)), "Escape"]


def mouse_burst(window, count):
    """xdotool arguments for `count` moves of the mouse inside the window, with a click
    every tenth, then Escape."""
    moves = []
    for i in range(count):
        moves += ["mousemove", "--window", window, str(20 + i * 7 % 600),
                  str(20 + i * 13 % 440)]
        if i % 10 == 0:
            moves += ["click", str(1 + i % 3)]
    return [*moves, "key", "Escape"]


BURSTS = {"key presses": key_burst, "mouse moves and clicks": mouse_burst}
EVENTS = {"key presses": 3000, "mouse moves and clicks": 1000}  # xdotool moves slowly


@pytest.mark.parametrize("burst", BURSTS)
@pytest.mark.parametrize("name", list(DEMOS))
def test_a_burst_of_input_is_drained_and_the_escape_behind_it_ends_the_demo(
        run, name, burst):
    program = run(name, data=True)
    program.wait_for_picture(drawn, "a frame")
    # as long as sending them takes: the test is that the Escape behind them ends the demo
    program.display.run("xdotool", *BURSTS[burst](program.window(), EVENTS[burst]),
                        bound=program.left())
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")


@pytest.mark.parametrize("sent", [signal.SIGTERM, signal.SIGINT], ids=lambda sent: sent.name)
@pytest.mark.parametrize("name", list(DEMOS))
def test_a_termination_signal_ends_the_demo_with_status_0(run, name, sent):
    program = run(name, data=True)
    program.wait_for_picture(drawn, "a frame")
    program.process.send_signal(sent)
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")
