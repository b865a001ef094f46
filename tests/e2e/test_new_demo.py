# SPDX-License-Identifier: MIT
"""new_demo.sh: a demo of one's own, made from a demo and added to demos.txt, builds and
draws as the demo it was made from; a name that cannot be a demo's, or a FROM that is not
a demo, is refused with status 2 and leaves nothing behind."""

import os
import shutil
import subprocess

import pytest

from drive import ROOT
from drive.demos import DEMOS
from drive.program import Outcome
from shown import white_shapes_drawn

SETTING_UP = 600  # seconds to configure and build a demo on a slow, busy machine
# a name for the new demo that the project does not have yet
NAME = next(name for name in (f"my_shapes{n or ''}" for n in range(100))
            if name not in DEMOS)


def shell(folder, *command):
    done = subprocess.run(command, cwd=folder, capture_output=True, text=True,
                          timeout=SETTING_UP)
    return Outcome(done.returncode, done.stdout, done.stderr)


@pytest.fixture
def project(tmp_path):
    """A copy of the project's sources, without what builds put beside them."""
    folder = tmp_path / "project"
    shutil.copytree(ROOT, folder, ignore=shutil.ignore_patterns(
        "build*", "dist", "screenshots", ".git", "__pycache__"))
    return folder


def files(folder):
    """Every file below folder, with its size and contents' time."""
    return {(path, os.path.getsize(path), os.path.getmtime(path))
            for path in (os.path.join(top, name) for top, _, names in os.walk(folder)
                         for name in names)}


@pytest.mark.parametrize("arguments, says", [
    (["white_shapes"], "white_shapes is a demo already"),
    (["common"], "common is taken"),
    (["tools"], "tools is taken"),
    (["read_picture"], "read_picture is taken"),
    (["zip"], "zip is taken"),
    (["Common"], "Common is taken"),  # a folder of its own on Windows too
    (["index"], "index is taken"),  # the built pages' index.html
    (["nul"], "nul is taken"),  # Windows' device
    (["bare_white_shapes"], "bare_white_shapes is taken"),  # its benchmark's bare loop
    (["9lives"], "9lives is not a C identifier"),
    (["my-shapes"], "my-shapes is not a C identifier"),
    (["int"], "int is a keyword of C++"),
    (["other", "nosuch"], "nosuch is not a demo"),
    ([], "usage:"),
], ids=lambda value: " ".join(value) if isinstance(value, list) else None)
def test_a_name_that_cannot_be_a_demos_is_refused_and_nothing_is_made(project, arguments,
                                                                     says):
    before = files(project)
    outcome = shell(project, "./new_demo.sh", *arguments)
    assert (outcome.status, outcome.stdout) == (2, "")
    assert says in outcome.stderr
    assert files(project) == before


def test_a_new_demo_builds_and_draws_as_the_demo_it_was_made_from(project, run):
    made = shell(project, "./new_demo.sh", NAME)
    assert made.status == 0, made.stderr
    with open(project / NAME / f"{NAME}.cpp") as source:
        header = source.read().split("\n#include", 1)[0].splitlines()
    assert header == ["// SPDX-License-Identifier: MIT",
                      f"// {NAME}: a white triangle and a white square in perspective, on "
                      "black.",
                      "// Made from white_shapes, to be changed as you like.",
                      "// Keys: Escape quits; closing the window quits too."]
    with open(project / "demos.txt") as listed:
        assert listed.read().splitlines()[-1].split("|")[0].strip() == NAME
    again = shell(project, "./new_demo.sh", NAME)
    assert again.status == 2 and f"{NAME} is a demo already" in again.stderr

    for step in (["cmake", "-S", ".", "-B", "build"],
                 ["cmake", "--build", "build", "--target", NAME]):
        built = shell(project, *step)
        assert built.status == 0, built.stdout + built.stderr
    original = run("white_shapes")
    expected = original.wait_for_picture(white_shapes_drawn, "the white shapes")
    copy = run(NAME, command=[str(project / "build" / "bin" / NAME)])
    copy.wait_for_picture(lambda image: image.tobytes() == expected.tobytes(),
                          "white_shapes' picture")
    for program in (original, copy):
        program.close_window()
        assert program.finish() == Outcome(0, "", "")
