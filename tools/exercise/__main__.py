# SPDX-License-Identifier: MIT
"""./exercise.sh COMMAND [DEMO/N]: the guide's exercises, checked by what the program
draws.

  list               every exercise, its task and its state: done, not yet, not tried
  check DEMO/N       builds your sources of the demo, runs it, judges what it draws:
                     status 0 done, 1 not yet
  watch [DEMO/N]     checks again each time a file the exercise changes is saved, and
                     goes on to the next exercise once one is done
  hint DEMO/N        a hint; asked again, a more telling one
  reset DEMO/N       the exercise's files back as in the project; your version is kept
                     as a patch in exercise-saved/

check's options: --sources DIR (your sources from another folder, laid out as the
checkout), --json (the verdict as JSON on stdout), --display (the program on $DISPLAY,
not on a virtual X server of its own), --build DIR (the builds and pictures; by default
build-exercise/). A name that is not an exercise, or another misuse: status 2."""

import argparse
import os
import subprocess
import sys
import time

from drive import ROOT
from exercise import exercises, progress, trees

MISUSE = 2


def usage(message):
    sys.stderr.write(f"exercise.sh: {message}\n")
    sys.exit(MISUSE)


def named(name):
    exercise = exercises.find(name)
    if exercise is None:
        choices = " ".join(exercise.name for exercise in exercises.every())
        usage(f"{name} is not an exercise; the exercises are: {choices}")
    return exercise


def show_list(_):
    for exercise in exercises.every():
        print(f"{exercise.name:16} {progress.state(exercise.name):10} {exercise.task}")


def run_check(arguments):
    from drive.display import Display  # here: list and hint start at once without them
    from exercise.check import check

    exercise = named(arguments.exercise)
    if not os.path.isdir(arguments.sources):
        usage(f"--sources {arguments.sources}: no such folder")
    display = None
    if arguments.display:
        if not os.environ.get("DISPLAY"):
            usage("--display: DISPLAY is not set")
        display = Display.existing(os.environ["DISPLAY"])
    if not arguments.json:
        print(f"Checking {exercise.name}: {exercise.task}", flush=True)
    try:
        verdict = check(exercise, os.path.abspath(arguments.sources), display,
                        os.path.abspath(arguments.build))
    except (OSError, RuntimeError) as error:  # the project's own part, not the learner's
        usage(f"cannot check {exercise.name}: {error}")
    if os.path.abspath(arguments.sources) == ROOT:
        progress.record(exercise.name, state="done" if verdict.done else "not yet")
    print(verdict.json() if arguments.json else verdict.text())
    return verdict.status


def watch(arguments):
    import pyinotify

    sys.stdout.reconfigure(line_buffering=True)  # each verdict shown as it comes, piped too

    left = [exercise for exercise in exercises.every()
            if progress.state(exercise.name) != "done"]
    exercise = named(arguments.exercise) if arguments.exercise else (left or [None])[0]
    if exercise is None:
        print("Every exercise is done.")
        return 0
    manager = pyinotify.WatchManager()
    saved = []

    class Saved(pyinotify.ProcessEvent):
        def process_default(self, event):
            saved.append(event.pathname)

    notifier = pyinotify.Notifier(manager, Saved(), timeout=None)
    # editors save by writing the file or by moving a new one over it
    mask = pyinotify.IN_CLOSE_WRITE | pyinotify.IN_MOVED_TO
    for folder in trees.changed_folders(exercise.demo):
        manager.add_watch(os.path.join(ROOT, folder), mask)
    while exercise:
        print(f"\n{exercise.name}: {exercise.task}\nWatching "
              f"{', '.join(exercise.files)}: save it to check.", flush=True)
        while True:
            notifier.check_events()
            notifier.read_events()
            notifier.process_events()
            if any(path.endswith((".cpp", ".h")) for path in saved):
                saved.clear()
                arguments.exercise = exercise.name
                if run_check(arguments) == 0:
                    break
        ahead = exercises.every()
        following = ahead[ahead.index(exercise) + 1:]
        exercise = next((other for other in following
                         if progress.state(other.name) != "done"), None)
        if exercise:
            for folder in trees.changed_folders(exercise.demo):
                if not manager.get_wd(os.path.join(ROOT, folder)):
                    manager.add_watch(os.path.join(ROOT, folder), mask)
    print("\nEvery exercise after it is done.")
    return 0


def hint(arguments):
    exercise = named(arguments.exercise)
    shown = progress.read().get(exercise.name, {}).get("hints", 0)
    number = min(shown + 1, len(exercise.hints))
    print(f"{exercise.name}, hint {number} of {len(exercise.hints)}: "
          f"{exercise.hints[number - 1]}")
    if number < len(exercise.hints):
        print(f"(./exercise.sh hint {exercise.name} again for a more telling one)")
    progress.record(exercise.name, hints=number)
    return 0


def reset(arguments):
    exercise = named(arguments.exercise)
    diff = subprocess.run(["git", "-C", ROOT, "diff", "HEAD", "--", *exercise.files],
                          capture_output=True, text=True, check=True).stdout
    if not diff:
        print(f"{', '.join(exercise.files)}: as in the project already; nothing to reset")
        return 0
    folder = os.path.join(ROOT, "exercise-saved")
    os.makedirs(folder, exist_ok=True)
    patch = os.path.join(folder, f"{exercise.demo}-{exercise.number}-"
                         f"{time.strftime('%Y%m%d-%H%M%S')}.patch")
    with open(patch, "w") as file:
        file.write(diff)
    subprocess.run(["git", "-C", ROOT, "checkout", "HEAD", "--", *exercise.files],
                   check=True)
    progress.record(exercise.name, state="not tried")
    print(f"{', '.join(exercise.files)}: back as in the project. Your version is kept in "
          f"{os.path.relpath(patch, ROOT)}; git apply {os.path.relpath(patch, ROOT)} "
          "brings it back.")
    return 0


def main():
    parser = argparse.ArgumentParser(prog="exercise.sh", description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.error = usage
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("list").set_defaults(run=show_list)
    for name, run in (("check", run_check), ("watch", watch)):
        command = commands.add_parser(name)
        command.error = usage
        command.add_argument("exercise", nargs=None if name == "check" else "?")
        command.add_argument("--sources", default=ROOT)
        command.add_argument("--json", action="store_true")
        command.add_argument("--display", action="store_true")
        command.add_argument("--build", default=trees.BUILD)
        command.set_defaults(run=run)
    for name, run in (("hint", hint), ("reset", reset)):
        command = commands.add_parser(name)
        command.error = usage
        command.add_argument("exercise")
        command.set_defaults(run=run)
    arguments = parser.parse_args()
    sys.exit(arguments.run(arguments) or 0)


if __name__ == "__main__":
    main()
