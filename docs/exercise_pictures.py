#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""exercise_pictures.py [DEMO/N...]: makes docs/exercises/, what each exercise's
reference solution draws, from real frames of it run by the exercises' checker (built in
build-exercise/, driven through tools/drive/ on an Xvfb server of its own): the frame its
check looks at as a PNG, or, where the solution moves, a short looping GIF of the frames
one by one. The guide shows them behind a fold. Every wait is bounded; when something
goes wrong it says what, and ends with status 1."""

import os
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "docs"))
from animate import assemble  # noqa: E402
from drive.display import Display  # noqa: E402
from exercise import check, exercises, trees  # noqa: E402

FOLDER = os.path.join(ROOT, "docs", "exercises")
SIZES = [(320, 64), (320, 32)]  # a GIF's width and colours, tried in turn
# what moves: the frames its GIF shows, with its pace in seconds
FILMS = {"blank_window/2": (range(1, 212, 3), 0.05), "white_shapes/2": (range(1, 19), 0.25)}


def film(exercise, display, work):
    """The solution's frames one by one, held still on each: a GIF's pictures."""
    frames, pace = FILMS[exercise.name]
    files = trees.patched(trees.project_files(exercise.demo), exercise.patch())
    built = check.reference_build(exercise, files)
    program = check.started(display, built, exercise.demo)
    try:
        program.window(check.WINDOW)
        pictures = []
        for frame in frames:
            program.stop_at(frame)
            pictures.append(os.path.join(work, f"{frame:05}.png"))
            program.screenshot().save(pictures[-1])
    finally:
        program.kill()
    return pictures, pace


def animated(pictures, base, pace, work):
    """The pictures as a GIF at base.gif, made in the work folder, beside its palette."""
    gif = os.path.join(work, os.path.basename(base) + ".gif")
    assemble(pictures, gif, SIZES, pace)
    shutil.move(gif, base + ".gif")
    return base + ".gif"


def make(exercise, display, work):
    """The exercise's pictures in docs/exercises/: the names written."""
    base = os.path.join(FOLDER, exercise.name.replace("/", "-"))
    if exercise.name in FILMS:
        pictures, pace = film(exercise, display, work)
        return [animated(pictures, base, pace, work)]
    made = []
    for number, (patch, _) in enumerate(exercise.parts(), 1):
        seen = check.expected(exercise, patch, display, trees.BUILD, None).pictures
        if exercise.check["look"] == "toggle":  # each press of the key, in turn
            paths = [os.path.join(work, f"{index}.png") for index in range(len(seen))]
            for path, image in zip(paths, seen.values()):
                image.save(path)
            made.append(animated(paths, base, 0.6, work))
            continue
        name = base + (f"-{number}" if number < len(exercise.parts()) else "") + ".png"
        list(seen.values())[-1].save(name, optimize=True)
        made.append(name)
    return made


def main():
    wanted = sys.argv[1:]
    chosen = [exercise for exercise in exercises.every()
              if not wanted or exercise.name in wanted]
    if len(chosen) != len(wanted or chosen):
        sys.exit(f"{sys.argv[0]}: not exercises: {' '.join(wanted)}")
    os.makedirs(FOLDER, exist_ok=True)
    with Display(wm=False) as display, tempfile.TemporaryDirectory() as work:
        for exercise in chosen:
            folder = os.path.join(work, exercise.name.replace("/", "-"))
            os.mkdir(folder)
            try:
                made = make(exercise, display, folder)
            except (AssertionError, OSError, RuntimeError) as error:
                sys.exit(f"{sys.argv[0]}: {exercise.name}: {error}")
            for path in made:
                print(f"made {os.path.relpath(path, ROOT)}: {os.path.getsize(path)} bytes")
            shutil.rmtree(folder)


if __name__ == "__main__":
    main()
