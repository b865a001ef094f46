# SPDX-License-Identifier: MIT
"""One check of an exercise: the learner's sources built, their program run on an X
server and driven as the exercise says, what it drew judged, and the verdict, with your
picture, the expected one and their difference saved side by side."""

import fcntl
import hashlib
import json
import os
import shutil
import signal
import subprocess
from dataclasses import asdict, dataclass, field

from PIL import Image

from drive import ROOT
from drive.display import Display
from drive.program import Program
from exercise import looks, trees

WINDOW = 20  # seconds for the program's window to open
BOUND = 60  # seconds the program may run in all, driven as the check says
SAID = 5  # lines of what the program printed that a verdict shows


@dataclass
class Verdict:
    exercise: str
    done: bool
    says: list  # sentences, for the learner
    errors: list = field(default_factory=list)  # the build's, "file:line: error: text"
    warnings: list = field(default_factory=list)
    shared: list = field(default_factory=list)  # the changed files that every demo shares
    changed: list = field(default_factory=list)  # the changed files, relative
    pictures: dict = field(default_factory=dict)  # yours, expected, difference -> path

    @property
    def status(self):
        return 0 if self.done else 1

    def json(self):
        return json.dumps(dict(asdict(self), status=self.status,
                               verdict="done" if self.done else "not yet"), indent=2)

    def text(self):
        lines = [f"{self.exercise}: {'done' if self.done else 'not yet'}"]
        if self.shared:
            lines.append(f"You changed {', '.join(self.shared)}: common/ is shared by all "
                         "the demos, so this changes every one of them that uses it, not "
                         f"only {self.exercise.split('/')[0]}.")
        lines += [f"- {said[0].upper()}{said[1:]}" + ("" if said.endswith((".", ":")) else ".")
                  for said in self.says]
        lines += [f"  {message}" for message in self.errors]
        if self.warnings:
            lines.append("Warnings (shown, not fatal here; the project's own build stops on "
                         "them):")
            lines += [f"  {message}" for message in self.warnings]
        for name in ("yours", "expected", "difference"):
            if name in self.pictures:
                lines.append(f"{name + ':':12}{os.path.relpath(self.pictures[name])}")
        return "\n".join(lines)


class Failed(Exception):
    """The program did not run as far as the check needed: what happened, in words."""


def started(display, built, demo, bound=BOUND):
    return Program(display, demo, bin=os.path.dirname(built.program), data=True,
                   stopped_at=1, bound=bound)


def what_happened(program):
    """How a program that ended early ended, with the last lines it printed."""
    outcome = program.outcome()
    if outcome.status is None:
        return ""
    if outcome.status < 0:
        name = signal.Signals(-outcome.status).name
        said = f"it was ended by the signal {name}" + (
            " (it crashed)" if name in ("SIGSEGV", "SIGABRT", "SIGFPE", "SIGBUS", "SIGILL")
            else "")
    else:
        said = f"it ended with status {outcome.status}"
    printed = (outcome.stdout + outcome.stderr).strip().splitlines()[-SAID:]
    if printed:
        said += ", after printing:\n    " + "\n    ".join(printed)
    return said


def drive(display, built, demo, check, bound=BOUND):
    """Runs a built program held on frame 1, drives and looks at it as the check says,
    then ends it with Escape, all within `bound` seconds. Failed says what went
    wrong."""
    program = started(display, built, demo, bound)
    try:
        try:
            program.window(WINDOW)
            program.reach(1)
        except (AssertionError, subprocess.SubprocessError):
            if ending(program):
                raise Failed(ended(program))
            raise Failed(f"your program's window did not open within {WINDOW} s")
        try:
            seen = looks.DRIVES[check["look"]](program, check)
        except (AssertionError, subprocess.SubprocessError):
            if ending(program):
                raise Failed(ended(program))
            raise Failed(f"your program stopped drawing after {program.swaps()} frames, "
                         f"or was too slow: the check gives it {bound:.0f} s")
        program.go_on()
        drawn = program.swaps()
        program.keys("Escape")
        try:
            outcome = program.finish()
        except AssertionError:
            raise Failed(f"your program did not end on Escape within the check's "
                         f"{bound:.0f} s" + ("; it drew no frame after it was let go on: "
                                             "it hangs" if program.swaps() <= drawn + 1
                                             else ""))
        if outcome.status != 0:
            raise Failed(f"Escape ended your program with status {outcome.status}, not 0")
        return seen
    finally:
        program.kill()


def ending(program, seconds=5):
    """Whether the program has ended or ends within a few seconds: a program that
    crashed may still be on its way out when its window has gone."""
    try:
        program.process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return False
    return True


def ended(program):
    frames = program.swaps()
    when = f"after {frames} frames" if frames else "before it showed a frame"
    return f"your program ended {when}: {what_happened(program)}"


def key(files, exercise, patch):
    """What the reference's run depends on: its sources, the check and the checker."""
    digest = hashlib.sha256()
    for path in sorted(files):
        digest.update(path.encode() + b"\0" + files[path] + b"\0")
    for path in (os.path.join(exercise.folder, "exercise.toml"), patch or os.devnull,
                 looks.__file__, __file__):
        with open(path, "rb") as file:
            digest.update(file.read())
    return digest.hexdigest()[:16]


def reference_build(exercise, files, top=trees.BUILD, jobs=None):
    """The reference solution's program, built from its files."""
    tree = trees.tree("reference", exercise.demo, top)
    tree.lay(files)
    built = tree.make(jobs)
    if not built.ok:
        raise RuntimeError(f"the reference solution of {exercise.name} does not build:\n"
                           + "\n".join(map(str, built.errors)))
    return built


def expected(exercise, patch, display, top, jobs):
    """What the reference solution (or one of its parts; with no patch, the unchanged
    demo) shows, driven as the check says: from the cache of an earlier run when its
    sources and the check are the same."""
    files = trees.patched(trees.project_files(exercise.demo), patch)
    folder = os.path.join(top, "expected", f"{exercise.demo}-{exercise.number}-"
                          f"{os.path.basename(patch) if patch else 'unchanged'}",
                          key(files, exercise, patch))
    index = os.path.join(folder, "seen.json")
    if not os.path.exists(index):
        built = reference_build(exercise, files, top, jobs)
        try:
            seen = drive(display, built, exercise.demo, exercise.check)
        except Failed as failure:
            raise RuntimeError(f"the reference solution of {exercise.name}: {failure}")
        shutil.rmtree(os.path.dirname(folder), ignore_errors=True)  # older keys
        os.makedirs(folder)
        names = {}
        for number, (name, image) in enumerate(seen.pictures.items()):
            names[name] = f"{number:03}.png"
            image.save(os.path.join(folder, names[name]))
        with open(index + ".part", "w") as file:
            json.dump({"pictures": names, "numbers": seen.numbers}, file)
        os.replace(index + ".part", index)
    with open(index) as file:
        saved = json.load(file)
    return looks.Seen({name: Image.open(os.path.join(folder, path)).convert("RGB")
                       for name, path in saved["pictures"].items()}, saved["numbers"])


def check(exercise, sources=ROOT, display=None, top=trees.BUILD, jobs=None, bound=BOUND):
    """Checks the learner's sources in the folder `sources` (laid out as the checkout):
    the verdict. An X server of its own is started unless `display` is given; the
    builds and the pictures go into `top`, one check at a time; the program runs
    `bound` seconds at the most."""
    os.makedirs(top, exist_ok=True)
    with open(os.path.join(top, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # another check of the same folder waits
        return checked(exercise, sources, display, top, jobs, bound)


def checked(exercise, sources, display, top, jobs, bound):
    files = trees.learner_files(exercise.demo, sources)
    project = trees.project_files(exercise.demo)
    changed = sorted(path for path in files if files[path] != project[path])
    shared = [path for path in changed if path.startswith(trees.SHARED + "/")]
    verdict = Verdict(exercise.name, False, [], changed=changed, shared=shared)
    pictures = os.path.join(top, "pictures", f"{exercise.demo}-{exercise.number}")
    shutil.rmtree(pictures, ignore_errors=True)
    tree = trees.tree("yours", exercise.demo, top)
    tree.lay(files)
    built = tree.make(jobs)
    verdict.warnings = [str(message) for message in built.warnings]
    if not built.ok:
        verdict.errors = [str(message) for message in built.errors]
        verdict.says = ["your sources do not build; the compiler's errors, each with "
                        "its file and line:"]
        return verdict
    own = display is None
    display = display or Display(wm=False)
    try:
        parts = [(expected(exercise, patch, display, top, jobs), done)
                 for patch, done in exercise.parts()]
        try:
            seen = drive(display, built, exercise.demo, exercise.check, bound)
        except Failed as failure:
            verdict.says = [str(failure)]
            return verdict
    finally:
        if own:
            display.close()
    judge = looks.JUDGES[exercise.check["look"]]
    reference, _ = parts[-1]
    judged = judge(seen, reference, exercise.check)
    for earlier, done in parts[:-1]:  # a check in parts: how far the learner has come
        if not judged.done and judge(seen, earlier, exercise.check).done:
            judged.says = [done]
            break
    verdict.done, verdict.says = judged.done, judged.says
    if not changed:
        verdict.says.append("your sources are as in the project: nothing is changed yet")
    verdict.pictures = save(seen, reference, judged.shown, pictures)
    return verdict


def save(seen, reference, shown, folder):
    """Your picture, the expected one and their difference, side by side in a folder."""
    if not shown:
        return {}
    os.makedirs(folder, exist_ok=True)
    yours_name, expected_name = shown
    yours = seen.pictures[yours_name]
    expected_picture = reference.pictures.get(expected_name)
    if expected_picture is None:
        expected_picture = list(reference.pictures.values())[-1]
    paths = {name: os.path.join(folder, f"{name}.png")
             for name in ("yours", "expected", "difference")}
    yours.save(paths["yours"])
    expected_picture.save(paths["expected"])
    looks.difference_picture(yours, expected_picture).save(paths["difference"])
    return paths
