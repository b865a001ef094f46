"""Every demo under valgrind's memcheck: no read or write outside the memory it owns and
no decision on uninitialised memory, from start-up through the first frames to Escape;
picture_quad on every kind of picture, on the broken ones, and through a save."""

import os

import pytest

from harness import PROGRAMS, drawn, put_picture, saved_picture, with_data
from pictures import BROKEN, PICTURES

pytestmark = pytest.mark.skipif(bool(os.environ.get("DEMO_SANITIZED")),
                                reason="valgrind cannot run AddressSanitizer's programs")

ERRORS = 99  # the status valgrind ends with when it has reported an error
MEMCHECK = ["valgrind", "-q", f"--error-exitcode={ERRORS}", "--num-callers=40",
            "--suppressions=" + os.path.join(os.path.dirname(__file__), "../valgrind.supp")]
BOUND = 600  # seconds: under valgrind even the start takes a while
SINGLE_THREADED = {"LP_NUM_THREADS": "0"}  # Mesa's rasteriser threads are slow there


def under_memcheck(run, name, folder):
    program = run(name, cwd=str(folder), wrapper=MEMCHECK, env=SINGLE_THREADED, bound=BOUND)
    program.wait_for_picture(drawn, "a frame")
    return program


def assert_clean_escape(program):
    program.keys("Escape")
    outcome = program.finish()
    assert outcome.status == 0, outcome.stderr


@pytest.mark.parametrize("name", PROGRAMS)
def test_a_demo_runs_clean(run, tmp_path, name):
    assert_clean_escape(under_memcheck(run, name, with_data(name, str(tmp_path))))


@pytest.mark.parametrize("picture", PICTURES)
def test_picture_quad_reads_and_shows_every_kind_of_picture_clean(run, tmp_path, picture):
    put_picture(str(tmp_path), PICTURES[picture].write)
    assert_clean_escape(under_memcheck(run, "picture_quad", tmp_path))


@pytest.mark.parametrize("picture", BROKEN)
def test_picture_quad_refuses_a_broken_picture_clean(run, tmp_path, picture):
    make, status = BROKEN[picture]
    put_picture(str(tmp_path), make)
    program = run("picture_quad", wrapper=MEMCHECK, env=SINGLE_THREADED, bound=BOUND)
    outcome = program.finish()
    assert outcome.status == status, outcome.stderr


def test_picture_quad_saves_the_test_picture_clean(run, tmp_path):
    program = under_memcheck(run, "picture_quad", with_data("picture_quad", str(tmp_path)))
    program.keys("Return")
    saved_picture(program.cwd, BOUND)
    assert_clean_escape(program)
