# SPDX-License-Identifier: MIT
"""What the learner has done: each exercise's state and how many of its hints were shown,
kept in .exercise-progress at the top of the checkout (git ignores it)."""

import json
import os

from drive import ROOT

FILE = os.path.join(ROOT, ".exercise-progress")
STATES = ("done", "not yet", "not tried")


def read(path=FILE):
    try:
        with open(path) as file:
            return json.load(file)
    except (FileNotFoundError, json.JSONDecodeError):
        return {}


def write(progress, path=FILE):
    with open(path + ".part", "w") as file:
        json.dump(progress, file, indent=1, sort_keys=True)
    os.replace(path + ".part", path)


def state(name, path=FILE):
    return read(path).get(name, {}).get("state", "not tried")


def record(name, path=FILE, **values):
    progress = read(path)
    progress.setdefault(name, {}).update(values)
    write(progress, path)
