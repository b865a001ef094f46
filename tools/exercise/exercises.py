# SPDX-License-Identifier: MIT
"""The exercises, as data: exercises/<demo>/<n>/ holds exercise.toml (the task, the files
it changes, two hints, the check) and solution.patch, the reference solution; a check in
parts holds a patch for each part before the last."""

import os
import tomllib
from dataclasses import dataclass

from drive import ROOT
from drive.demos import DEMOS

FOLDER = os.path.join(ROOT, "exercises")


@dataclass(frozen=True)
class Exercise:
    demo: str
    number: int
    task: str  # one line, as the guide words it
    files: tuple  # the files the guide has the learner change
    hints: tuple  # two, the second more telling
    check: dict  # what to drive and look at: see looks.py
    folder: str

    @property
    def name(self):
        return f"{self.demo}/{self.number}"

    def patch(self, name="solution.patch"):
        return os.path.join(self.folder, name)

    def parts(self):
        """The patches of the parts before the last, each with what it is said to do,
        and the solution's."""
        parts = [(self.patch(part["patch"]), part["done"])
                 for part in self.check.get("part", ())]
        return parts + [(self.patch(), None)]


def load(folder):
    with open(os.path.join(folder, "exercise.toml"), "rb") as file:
        data = tomllib.load(file)
    demo, number = os.path.basename(os.path.dirname(folder)), int(os.path.basename(folder))
    assert len(data["hints"]) == 2, f"{folder}: two hints"
    return Exercise(demo, number, data["task"], tuple(data["files"]), tuple(data["hints"]),
                    data["check"], folder)


def every():
    """Every exercise, the demos in the order of demos.txt, each by its number."""
    found = []
    for demo in DEMOS:
        top = os.path.join(FOLDER, demo)
        numbers = sorted(int(entry) for entry in os.listdir(top)
                         if entry.isdigit()) if os.path.isdir(top) else []
        found += [load(os.path.join(top, str(number))) for number in numbers]
    return found


def find(name):
    """The exercise named DEMO/N; None when there is none."""
    return next((exercise for exercise in every() if exercise.name == name), None)
