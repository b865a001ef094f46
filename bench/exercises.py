# SPDX-License-Identifier: MIT
"""The exercises' checker, timed on the cores this process may run on (taskset -c 0,1
for two), into the section "The exercises' checks" of docs/benchmarks.md: how long
`./exercise.sh list` takes, and each exercise's check of its solution, from a build of
its own made once (the first check of a demo builds it; the later ones rebuild what
changed). Goals: list at once (0.5 s), a check within 15 s once its demo has been
built once.

Usage: bench/exercises.sh [--runs N]."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import sections

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from exercise import exercises, trees  # noqa: E402

LIST_GOAL = 0.5  # seconds
CHECK_GOAL = 15  # seconds, once the demo has been built once


def timed(*command):
    began = time.monotonic()
    done = subprocess.run(command, cwd=ROOT, capture_output=True, text=True)
    return time.monotonic() - began, done


def solved(exercise, folder):
    """The exercise's solution as a learner's sources in a folder of their own."""
    files = trees.patched(trees.project_files(exercise.demo), exercise.patch())
    for path, data in files.items():
        os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(folder, path), "wb") as file:
            file.write(data)
    return folder


def measure(runs, builds):
    lists = [timed("./exercise.sh", "list")[0] for _ in range(runs)]
    checks, first = {}, {}
    with tempfile.TemporaryDirectory() as work:
        for exercise in exercises.every():
            sources = solved(exercise, os.path.join(work, exercise.name))
            times = []
            for _ in range(runs + 1):
                took, done = timed("./exercise.sh", "check", exercise.name, "--sources",
                                   sources, "--build", builds)
                if done.returncode != 0:
                    raise SystemExit(f"{exercise.name}: its solution is not done:\n"
                                     f"{done.stdout}{done.stderr}")
                times.append(took)
            first[exercise.name], checks[exercise.name] = times[0], times[1:]
    return lists, first, checks


def section(lists, first, checks, runs):
    cores = len(os.sched_getaffinity(0))
    worst = max(statistics.median(times) for times in checks.values())
    lines = [
        sections.EXERCISES,
        "",
        "Measured by `bench/exercises.sh` on " + (f"{cores} cores" if cores > 1 else
                                                  "one core") + ": `./exercise.sh list`, "
        "and `./exercise.sh check` of each exercise's solution from a folder of its own "
        "(`--sources`), on builds made afresh; the first check of an exercise builds "
        "what it needs (for the first of a demo, the demo and its reference solution "
        f"from nothing), the later ones find it built. Medians of {runs} runs.",
        "",
        f"- `./exercise.sh list`: **{statistics.median(lists):.2f} s** (goal: at once, "
        f"{LIST_GOAL} s): {'holds' if statistics.median(lists) <= LIST_GOAL else 'fails'}.",
        f"- A check once its demo is built: at most **{worst:.1f} s** (goal: "
        f"{CHECK_GOAL} s): {'holds' if worst <= CHECK_GOAL else 'fails'}.",
        "",
        "| Exercise | First check | Check once built |",
        "|---|---|---|",
    ]
    for name, times in checks.items():
        lines.append(f"| `{name}` | {first[name]:.1f} s | {statistics.median(times):.1f} s |")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    builds = tempfile.mkdtemp(prefix="exercise-bench-")
    try:
        lists, first, checks = measure(options.runs, builds)
    finally:
        shutil.rmtree(builds, ignore_errors=True)
    page = os.path.join(ROOT, "docs", "benchmarks.md")
    sections.put(page, section(lists, first, checks, options.runs))
    print("wrote the exercises' section of", page)


if __name__ == "__main__":
    main()
