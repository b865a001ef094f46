# SPDX-License-Identifier: MIT
"""docs/build-by-hand.md: its commands, run exactly as printed in a copy of the sources,
compile every demo without a warning, also with -Werror added; and each demo so built
draws what the CMake build's draws and ends with status 0 when its window is closed."""

import os
import re
import shutil
import signal
import subprocess

import pytest

from drive import ROOT
from drive.demos import DEMOS as ALL
from drive.program import BIN, Outcome, drawn

PAGE = os.path.join(ROOT, "docs", "build-by-hand.md")
# the demos the guide explains, each in a page of its own
DEMOS = [name for name in ALL if os.path.exists(os.path.join(ROOT, "docs", name + ".md"))]
SOURCES = ["common", *DEMOS]  # the folders a copy of the sources holds
COMPILING = 300  # seconds one command may take on a slow, busy machine

with open(PAGE) as page:
    COMMANDS = re.findall(r"^```sh\n(.*?)\n```$", page.read(), re.S | re.M)


def demo_started(command):
    """The demo that a command starts, named by its last word; None for another
    command."""
    name = os.path.basename(command.split()[-1])
    return name if name in DEMOS else None


STARTS = {demo_started(command): command for command in COMMANDS if demo_started(command)}


def shell(command, folder):
    done = subprocess.run(["sh", "-c", command], cwd=folder, capture_output=True,
                          text=True, timeout=COMPILING)
    return Outcome(done.returncode, done.stdout, done.stderr)


@pytest.fixture(scope="module")
def by_hand(tmp_path_factory):
    """A copy of the sources in which every command of the page but the demos' starts
    has been run, in order: the folder, and each command with what it gave (for a
    compile command, first what it gave with -Werror added)."""
    folder = tmp_path_factory.mktemp("by-hand")
    for part in SOURCES:
        shutil.copytree(os.path.join(ROOT, part), folder / part)
    results = []
    for command in COMMANDS:
        if demo_started(command):
            continue
        if command.startswith("g++ "):
            results.append((command + " -Werror", shell(command + " -Werror", folder)))
        results.append((command, shell(command, folder)))
    return folder, results


def test_the_commands_compile_every_demo_without_a_warning(by_hand):
    _, results = by_hand
    for command, outcome in results:
        assert outcome == Outcome(0, "", ""), f"{command}\n{outcome.stderr}"
    compiled = [command for command in COMMANDS if command.startswith("g++ ")]
    assert not [command for command in compiled if "-Werror" in command]
    outputs = [os.path.basename(command.split()[command.split().index("-o") + 1])
               for command in compiled]
    assert sorted(outputs) == sorted([*DEMOS, "make_sample_picture"])
    assert sorted(STARTS) == sorted(DEMOS)


@pytest.mark.parametrize("name", DEMOS)
def test_a_demo_built_by_hand_draws_as_the_built_one_and_ends_when_closed(
        run, by_hand, tmp_path, name):
    if name == "picture_quad":
        shutil.copy(os.path.join(BIN, "opengl.png"), tmp_path)
    built = run(name, cwd=str(tmp_path))
    expected = built.wait_for_picture(drawn, "a frame")
    built.close_window()
    assert built.finish().status == 0
    folder, _ = by_hand
    program = run(name, cwd=str(folder), command=["sh", "-c", STARTS[name]])
    program.wait_for_picture(lambda image: image == expected, "the built demo's picture")
    program.close_window()
    assert program.finish() == Outcome(0, "", "")


def test_ctrl_c_ends_a_demo_on_the_virtual_display_before_its_server(run):
    """The page: Ctrl-C (SIGINT to the terminal's whole process group) ends the demo as
    a close request does, with nothing printed, the X server still there; the script
    ends with the status of a command ended by Ctrl-C."""
    script = os.path.join(ROOT, "tools", "drive", "with-xvfb.sh")
    program = run("blank_window", command=[script, os.path.join(BIN, "blank_window")],
                  bound=COMPILING)
    program.reach(10)
    os.killpg(program.process.pid, signal.SIGINT)
    assert program.finish() == Outcome(130, "", "")
