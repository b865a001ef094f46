# SPDX-License-Identifier: MIT
"""Every demo under valgrind's memcheck: no read or write outside the memory it owns, no
decision on uninitialised memory, and nothing that its own code allocated lost by the time
it ends, from start-up through the first frames to Escape or a closed window;
picture_quad on every kind of picture, on the broken ones, and through a save."""

import os

import pytest

from drive.demos import DEMOS
from drive.program import drawn
from pictures import BROKEN, PICTURES, put_picture
from shown import saved_picture

pytestmark = pytest.mark.skipif(bool(os.environ.get("DEMO_SANITIZED")),
                                reason="valgrind cannot run AddressSanitizer's programs")

ERRORS = 99  # the status valgrind ends with when it has reported an error
# Memory lost for good (definitely, or only through other lost blocks) counts as an
# error; what the libraries lose themselves is suppressed. The debug information of
# libraries unloaded at exit (Mesa's driver, by SDL_Quit) is kept so that their losses
# are named and matched.
MEMCHECK = ["valgrind", "-q", f"--error-exitcode={ERRORS}", "--num-callers=40",
            "--leak-check=full", "--show-leak-kinds=definite,indirect",
            "--errors-for-leak-kinds=definite,indirect", "--keep-debuginfo=yes",
            "--suppressions=" + os.path.join(os.path.dirname(__file__), "../valgrind.supp")]
BOUND = 600  # seconds: under valgrind even the start takes a while
SINGLE_THREADED = {"LP_NUM_THREADS": "0"}  # Mesa's rasteriser threads are slow there


def under_memcheck(run, name, data=False):
    program = run(name, data=data, wrapper=MEMCHECK, env=SINGLE_THREADED, bound=BOUND)
    program.wait_for_picture(drawn, "a frame")
    return program


def assert_clean_end(program, status=0):
    outcome = program.finish()
    assert outcome.status == status, (
        f"{program.name} ended with status {outcome.status}, not {status}; memcheck "
        f"reports:\n{outcome.stderr}")


def assert_clean_escape(program):
    program.keys("Escape")
    assert_clean_end(program)


@pytest.mark.parametrize("name", list(DEMOS))
@pytest.mark.parametrize("ending", ["Escape", "window closed"])
def test_a_demo_runs_clean(run, name, ending):
    program = under_memcheck(run, name, data=True)
    if ending == "Escape":  # exit() inside the frame loop
        assert_clean_escape(program)
    else:  # the frame loop returns and so does main
        program.close_window()
        assert_clean_end(program)


@pytest.mark.parametrize("picture", PICTURES)
def test_picture_quad_reads_and_shows_every_kind_of_picture_clean(run, tmp_path, picture):
    put_picture(str(tmp_path), PICTURES[picture].write)
    assert_clean_escape(under_memcheck(run, "picture_quad"))


@pytest.mark.parametrize("picture", BROKEN)
def test_picture_quad_refuses_a_broken_picture_clean(run, tmp_path, picture):
    make, status = BROKEN[picture]
    put_picture(str(tmp_path), make)
    program = run("picture_quad", wrapper=MEMCHECK, env=SINGLE_THREADED, bound=BOUND)
    assert_clean_end(program, status)


def test_picture_quad_saves_the_test_picture_clean(run):
    program = under_memcheck(run, "picture_quad", data=True)
    program.keys("Return")
    saved_picture(program)
    assert_clean_escape(program)
