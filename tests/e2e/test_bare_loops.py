# SPDX-License-Identifier: MIT
"""The benchmarks' bare loops: each sends exactly its demo's GL calls, set-up and frames
alike, so that what a demo costs beyond its loop is the demo's own. Both run a fixed
number of frames under the benchmarks' swap hook."""

import os
import shutil

import pytest

from drive import ROOT
from drive.demos import DEMOS
from drive.program import BIN, Program
from drive.trace import frames, gl_calls

BENCH = os.environ.get("BENCH_BIN", os.path.join(BIN, "../bench"))
HOOK = os.path.join(os.path.abspath(BENCH), "libframe_hook.so")
# the demos that bench/bare/ has a bare loop of
PROGRAMS = [name for name in DEMOS
            if os.path.exists(os.path.join(ROOT, "bench", "bare", name + ".cpp"))]
FRAMES = 3  # the hook closes the window after these; one more frame follows


def traced_calls(display, program, folder):
    os.makedirs(folder)
    shutil.copy(os.path.join(BIN, "opengl.png"), folder)
    trace = os.path.join(folder, "calls.trace")
    outcome = Program(display, program, cwd=folder, trace=trace, preload=HOOK,
                      env={"BENCH_FRAMES": str(FRAMES)}).finish()
    assert outcome.status == 0, outcome
    return gl_calls(trace)


@pytest.mark.parametrize("name", PROGRAMS)
def test_a_bare_loop_sends_its_demos_gl_calls(display, tmp_path, name):
    bare = os.path.join(os.path.abspath(BENCH), "bare_" + name)
    assert os.path.exists(bare), f"{name} has no bare loop in bench/bare/"
    demo_calls = traced_calls(display, name, str(tmp_path / "demo"))
    bare_calls = traced_calls(display, bare, str(tmp_path / "bare"))
    runs, rest = frames(demo_calls)
    assert len(runs) == FRAMES + 1 and rest == []
    assert bare_calls == demo_calls
