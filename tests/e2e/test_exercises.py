# SPDX-License-Identifier: MIT
"""./exercise.sh: every exercise's check both ways, from the unchanged demo ("not yet")
to its solution ("done"), a solution written otherwise and a near miss whose verdict
points at the difference; a program that does not build, crashes, hangs or opens no
window; what the guide says each solution draws; and the commands list, hint, reset,
watch and check's interface for other tools. The checks share one X server and one
build folder."""

import json
import os
import re
import shutil
import subprocess
import time

import pytest
from PIL import Image

from drive import ROOT
from drive.display import Display
from drive.program import BIN
from exercise import check as checking, exercises, looks, trees
from shown import CYAN, TRIANGLE, centre, project as projected

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "exercise_cases")
BUILDS = os.path.abspath(os.path.join(BIN, "..", "exercise-tests"))  # kept: a second run builds less
EVERY = [exercise.name for exercise in exercises.every()]

# the near misses, and what their verdicts must say
NEAR = {
    "blank_window/1": ["your window is an even black (0, 0, 10); it should be an even "
                       "dark blue (0, 0, 102)"],
    "blank_window/2": ["it should reach white and start again from black"],
    "blank_window/3": ["pressing space leaves the window dark grey (76, 76, 76); it "
                       "should switch to another colour"],
    "white_shapes/1": ["the square is 64 px tall; it should be about 96 px"],
    "white_shapes/2": ["in frame 1, your window is all black",
                       "the window should be black from frame 17 on; yours is black from "
                       "frame 1 on"],
    "white_shapes/3": ["the square is 234 px wide; it should be about 256 px"],
    "tinted_shapes/1": ["the square's top left corner is cyan"],
    "tinted_shapes/2": ["in frame 1, the triangle is of several colours blended across "
                        "it; it should be plain blue (0, 0, 255)"],
    "tinted_shapes/3": ["the first part is done", "Now add glDisable(GL_DEPTH_TEST)"],
    "picture_quad/1": ["the picture's blue is 65 of 255 on average; it should be about "
                       "130"],
    "picture_quad/2": ["the picture is upside down"],
    "picture_quad/3": ["the minification filter decides"],
}
# what goes wrong before anything can be judged
FAILURES = {
    "white_shapes-1-typo": ["your sources do not build"],
    "white_shapes-1-crash": ["your program ended before it showed a frame: it was ended "
                             "by the signal SIGSEGV (it crashed)"],
    "white_shapes-1-hang": ["did not end on Escape within the check's 10 s", "it hangs"],
    "blank_window-1-nowindow": ["your program ended before it showed a frame: it ended "
                                "with status 3, after printing:\n    no window today"],
}
HUNG = 10  # seconds a hanging program runs here before its check gives up on it


def lay_sources(folder, demo, patch=None):
    """A learner's sources of a demo in a folder of their own: the project's, or those
    with a patch applied."""
    files = trees.project_files(demo)
    if patch:
        files = trees.patched(files, patch)
    for path, data in files.items():
        os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(folder, path), "wb") as file:
            file.write(data)
    return str(folder)


@pytest.fixture(scope="module")
def display():
    """The X server of every check here, without a window manager, as a learner's check
    runs."""
    with Display(wm=False) as server:
        yield server


@pytest.fixture
def checked(display, tmp_path):
    def run(name, patch=None, bound=checking.BOUND):
        exercise = exercises.find(name)
        sources = lay_sources(tmp_path / "sources", exercise.demo, patch)
        return checking.check(exercise, sources, display, BUILDS, bound=bound)
    return run


def case(name, label):
    return os.path.join(CASES, f"{name.replace('/', '-')}-{label}.patch")


@pytest.mark.parametrize("name", EVERY)
def test_a_check_both_ways_and_a_near_miss(checked, name):
    unchanged = checked(name)
    assert (unchanged.status, unchanged.done) == (1, False)
    if name == "white_shapes/1":  # the guide's example
        assert "the square is 194 px tall; it should be about 96 px" in unchanged.says
    assert "your sources are as in the project: nothing is changed yet" in unchanged.says
    assert len(unchanged.says) >= 2, unchanged.says  # and what differs
    for path in unchanged.pictures.values():
        assert os.path.exists(path)

    for patch in (exercises.find(name).patch(), case(name, "other")):
        solved = checked(name, patch)
        assert (solved.status, solved.errors) == (0, []), (patch, solved.says)
        assert "nothing is changed yet" not in " ".join(solved.says)

    near = checked(name, case(name, "near"))
    assert near.status == 1
    said = "\n".join(near.says)
    for words in NEAR[name]:
        assert words in said


def test_a_change_in_common_is_named_with_its_warnings_shown_not_fatal(checked):
    # the edit the guide's words lead to first leaves the computed aspect unused
    verdict = checked("white_shapes/3", case("white_shapes/3", "other"))
    assert verdict.status == 0
    assert verdict.shared == ["common/scene.cpp"]
    assert any("common/scene.cpp:22:" in line and "unused variable 'aspect'" in line
               for line in verdict.warnings), verdict.warnings
    text = verdict.text()
    assert "common/ is shared by all the demos" in text
    assert "Warnings (shown, not fatal here" in text


@pytest.mark.parametrize("label", FAILURES)
def test_what_stops_a_check_is_said(checked, label):
    demo, number, kind = label.rsplit("-", 2)
    verdict = checked(f"{demo}/{number}", os.path.join(CASES, label + ".patch"), HUNG)
    assert verdict.status == 1
    said = "\n".join(verdict.says)
    for words in FAILURES[label]:
        assert words in said
    if kind == "typo":  # the error with its file and line
        assert verdict.errors == [
            "white_shapes/white_shapes.cpp:18: error: expected ';' before 'glBegin'"]


# --- what the guide says the solutions draw ---------------------------------------------

SOLUTION = "solution"


def reference(display, name, patch=SOLUTION):
    """What the solution, a part of it or (with None) the unchanged demo shows."""
    exercise = exercises.find(name)
    patch = exercise.patch() if patch == SOLUTION else patch
    return checking.expected(exercise, patch, display, BUILDS, None)


def test_the_solutions_draw_what_the_guide_says(display):
    """The outcomes the guide gives in numbers, on the reference solutions' runs."""
    assert looks.even(reference(display, "blank_window/1").pictures["frame 2"]) == (0, 0, 102)

    levels = reference(display, "blank_window/2").numbers["levels"]  # a step of 0.01
    back = next(frame for (_, before), (frame, after) in zip(levels, levels[1:])
                if after < before)
    assert 95 <= back <= 110  # about 100 frames a round

    seen = reference(display, "white_shapes/1").pictures["frame 2"]
    original = reference(display, "white_shapes/1", patch=None)
    triangle, square = looks.shapes(seen)
    _, before = looks.shapes(original.pictures["frame 2"])
    assert square.height == pytest.approx(before.height / 2, abs=1)  # half as tall
    assert square.height == pytest.approx(96, abs=1)
    assert square.centre[0] - 320 == pytest.approx((before.centre[0] - 320) / 2, abs=1)

    frames = reference(display, "white_shapes/2").pictures  # gone after 16 frames
    assert [name for name, image in frames.items() if not image.getbbox()] == [
        f"frame {frame}" for frame in range(17, 21)]

    _, square = looks.shapes(reference(display, "white_shapes/3").pictures["frame 2"])
    assert square.width / square.height == pytest.approx(4 / 3, abs=0.02)  # a third wider
    assert square.box[2] == 640  # its right edge just past the window's

    triangle, _ = looks.shapes(reference(display, "tinted_shapes/2").pictures["frame 2"])
    assert triangle.plain and triangle.colour == (0, 0, 255)

    first = reference(display, "tinted_shapes/3", exercises.find("tinted_shapes/3").patch(
        "first-part.patch")).pictures["frame 2"]
    covered = reference(display, "tinted_shapes/3").pictures["frame 2"]
    corners = [projected(-2.5, 1, -8), projected(-0.5, 1, -8)]  # the square's upper ones
    upper = [(round(x) + side * 3, round(y) + 3) for (x, y), side in zip(corners, (1, -1))]
    assert all(first.getpixel(point) == CYAN for point in upper)  # behind on both sides
    middle = tuple(round(value) for value in centre(TRIANGLE))
    assert first.getpixel(middle) != CYAN and covered.getpixel(middle) == CYAN

    quad = looks.mean_colour(reference(display, "picture_quad/1").pictures["frame 2"],
                             looks.QUAD)
    assert quad[0] == quad[1] == 0 < quad[2]  # shades of blue only

    whole = reference(display, "picture_quad/2").pictures["frame 2"].crop(looks.QUAD)
    framed = reference(display, "picture_quad/2", None).pictures["frame 2"].crop(looks.QUAD)
    assert whole.getbbox() == framed.getbbox()  # the quad keeps its proportions
    left, top, right, bottom = whole.getbbox()
    border = looks.mean_colour(whole, (left, bottom - 8, right, bottom))
    assert max(border) < 64  # the dark border, below the scene

    held = reference(display, "picture_quad/3").pictures["held"]
    soft = reference(display, "picture_quad/3", None)
    texel = (1 + 0.01 * 900) * 257.5 / 452  # a texel on the screen at zoom 10, in px
    assert looks.median_run(soft.pictures["held"]) < 0.6 * texel <= looks.median_run(held)


# --- the commands -----------------------------------------------------------------------

@pytest.fixture
def project(tmp_path):
    """A checkout of its own: a copy of the sources, committed."""
    folder = tmp_path / "project"
    shutil.copytree(ROOT, folder, ignore=shutil.ignore_patterns(
        "build*", "dist", "screenshots", ".git", "__pycache__", ".exercise-progress",
        "exercise-saved"))
    for command in (["init", "-q"], ["add", "-A"],
                    ["-c", "user.name=learner", "-c", "user.email=learner@localhost",
                     "commit", "-qm", "the project"]):
        subprocess.run(["git", *command], cwd=folder, check=True, capture_output=True)
    return folder


def exercise_sh(project, *arguments, timeout=300):
    return subprocess.run(["./exercise.sh", *arguments], cwd=project, capture_output=True,
                          text=True, timeout=timeout)


def test_list_hint_and_reset(project):
    listed = exercise_sh(project, "list")
    assert listed.returncode == 0
    rows = listed.stdout.splitlines()
    assert [row.split()[0] for row in rows] == EVERY
    assert all(row.split()[1:3] == ["not", "tried"] for row in rows)
    assert "Push the square back" in rows[EVERY.index("white_shapes/1")]

    first, second, third = (exercise_sh(project, "hint", "white_shapes/1") for _ in range(3))
    assert first.stdout.startswith("white_shapes/1, hint 1 of 2: ")
    assert "again for a more telling one" in first.stdout
    assert second.stdout.startswith("white_shapes/1, hint 2 of 2: ")
    assert "glTranslatef(3.0f, 0.0f, -6.0f)" in second.stdout
    assert third.stdout == second.stdout and third.returncode == 0

    source = project / "white_shapes" / "white_shapes.cpp"
    original = source.read_text()
    nothing = exercise_sh(project, "reset", "white_shapes/1")
    assert nothing.returncode == 0 and "nothing to reset" in nothing.stdout
    source.write_text(original.replace("0.0f, 0.0f);", "0.0f, -6.0f);"))
    mine = source.read_text()
    reset = exercise_sh(project, "reset", "white_shapes/1")
    assert reset.returncode == 0
    assert source.read_text() == original
    saved = reset.stdout.split("Your version is kept in ")[1].split(";")[0]
    assert saved.startswith("exercise-saved/white_shapes-1-") and saved.endswith(".patch")
    subprocess.run(["git", "apply", saved], cwd=project, check=True)
    assert source.read_text() == mine  # the patch named brings the learner's version back
    assert subprocess.run(["git", "status", "--porcelain", "--ignored"], cwd=project,
                          capture_output=True, text=True).stdout.split("\n").count(
        "!! .exercise-progress") == 1  # ignored by git


@pytest.mark.parametrize("arguments, says", [
    (["check", "white_shapes/4"], "white_shapes/4 is not an exercise"),
    (["hint", "nosuch"], "nosuch is not an exercise"),
    (["reset", "white_shapes"], "white_shapes is not an exercise"),
    (["check", "white_shapes/1", "--sources", "/nonexistent"], "no such folder"),
    (["check"], "the following arguments are required"),
    (["launch"], "invalid choice"),
    ([], "the following arguments are required"),
])
def test_misuse_ends_with_status_2(project, arguments, says):
    done = exercise_sh(project, *arguments)
    assert (done.returncode, done.stdout) == (2, "")
    assert says in done.stderr


def test_check_for_other_tools_and_watch(project, tmp_path):
    """check takes the sources from another folder and gives its verdict as JSON, with
    its three pictures; watch checks on each save and goes on once one is done."""
    sources = lay_sources(tmp_path / "edited", "white_shapes",
                          case("white_shapes/1", "near"))
    done = exercise_sh(project, "check", "white_shapes/1", "--sources", sources, "--json",
                       "--build", BUILDS)
    assert done.returncode == 1, done.stderr
    verdict = json.loads(done.stdout)
    assert (verdict["verdict"], verdict["status"]) == ("not yet", 1)
    assert "the square is 64 px tall; it should be about 96 px" in verdict["says"]
    assert sorted(verdict["pictures"]) == ["difference", "expected", "yours"]
    assert all(os.path.exists(path) for path in verdict["pictures"].values())
    assert verdict["changed"] == ["white_shapes/white_shapes.cpp"]
    listed = exercise_sh(project, "list").stdout  # another folder's check is not progress
    assert "white_shapes/1   not tried" in listed

    watching = subprocess.Popen(["./exercise.sh", "watch", "blank_window/1", "--build",
                                 BUILDS], cwd=project, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, bufsize=1)
    try:
        said = []

        def read_until(words):
            deadline = time.monotonic() + 300
            while time.monotonic() < deadline:
                line = watching.stdout.readline()
                assert line, "watch ended:\n" + "".join(said)
                said.append(line)
                if words in line:
                    return
            raise AssertionError(f"watch never said {words!r}:\n" + "".join(said))
        read_until("save it to check")
        source = project / "blank_window" / "blank_window.cpp"
        source.write_text(source.read_text().replace("0.3f, 0.3f, 0.3f", "0.0f, 0.0f, 0.04f"))
        read_until("blank_window/1: not yet")
        source.write_text(source.read_text().replace("0.04f", "0.4f"))
        read_until("blank_window/1: done")
        read_until("blank_window/2: Make the window fade in")
    finally:
        watching.kill()
        watching.wait()
    listed = exercise_sh(project, "list").stdout
    assert "blank_window/1   done" in listed


@pytest.mark.parametrize("name", EVERY)
def test_the_guide_shows_each_solutions_picture_and_how_to_check_it(display, name):
    """Each exercise of its demo's page: the command that checks it, and behind a fold
    the picture its solution draws, as docs/exercise_pictures.py made it from the
    solution's run (a still picture the same pixels as the check's own today)."""
    exercise = exercises.find(name)
    with open(os.path.join(ROOT, "docs", exercise.demo + ".md")) as page:
        section = page.read().split("## Exercises", 1)[1]
    items = re.split(r"^\d\. ", section, flags=re.M)[1:]
    item = items[exercise.number - 1]
    assert f"`./exercise.sh check {name}`" in item
    shown = re.findall(r"!\[[^]]+\]\((exercises/[^)]+)\)", item.split(
        "<details><summary>show what it should look like</summary>", 1)[1])
    base = name.replace("/", "-")
    assert shown and all(os.path.basename(path).startswith(base) for path in shown)
    parts = exercise.parts()
    for path, (patch, _) in zip(shown, parts):
        picture = Image.open(os.path.join(ROOT, "docs", path))
        if path.endswith(".png"):
            seen = reference(display, name, patch).pictures
            assert picture.convert("RGB").tobytes() == list(seen.values())[-1].tobytes()
        else:
            assert picture.is_animated
