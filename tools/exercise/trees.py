# SPDX-License-Identifier: MIT
"""The sources a check builds and where: the learner's (from their checkout or another
folder) and the reference solution's (the project's files with the exercise's patch
applied), each in a tree of its own under build-exercise/: src/, which links to the
project's files but for the demo's folder and common/, written from the sources, and
build/, a CMake build of it with the warnings shown but not fatal."""

import os
import re
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field

from drive import ROOT

BUILD = os.path.join(ROOT, "build-exercise")
COMPILING = 600  # seconds a configure or a build may take on a slow, busy machine
SHARED = "common"  # what every demo is built with
# what the trees do not link to: builds, the checkout's own files, what a run leaves
LEFT_OUT = re.compile(r"^(build.*|\.git|\.exercise-progress|exercise-saved|screenshots|dist)$")


def changed_folders(demo):
    """The folders whose files a learner's sources may change: the demo's and common/."""
    return (demo, SHARED)


def project_files(demo):
    """The project's own version of every file of the demo's folder and common/: path
    relative to the checkout -> bytes, as committed."""
    listed = git("ls-tree", "-r", "--name-only", "HEAD", "--", *changed_folders(demo))
    return {path: git_bytes("show", f"HEAD:{path}") for path in listed.split()}


def git(*arguments):
    return git_bytes(*arguments).decode()


def git_bytes(*arguments):
    done = subprocess.run(["git", "-C", ROOT, *arguments], capture_output=True)
    if done.returncode != 0:
        raise OSError(f"git {' '.join(arguments)}: {done.stderr.decode().strip()}")
    return done.stdout


def learner_files(demo, sources):
    """The learner's version of each file of the demo's folder and common/, read from
    the folder `sources`, laid out as the checkout; a file it lacks is the project's."""
    files = project_files(demo)
    for path in files:
        mine = os.path.join(sources, path)
        if os.path.isfile(mine):
            with open(mine, "rb") as file:
                files[path] = file.read()
    return files


def patched(files, patch):
    """The files with a patch of the project's (git's format) applied; as they are
    without one."""
    if patch is None:
        return dict(files)
    with tempfile.TemporaryDirectory() as folder:
        for path, data in files.items():
            os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(folder, path), "wb") as file:
                file.write(data)
        done = subprocess.run(["git", "apply", "--unsafe-paths", os.path.abspath(patch)],
                              cwd=folder, capture_output=True, text=True)
        if done.returncode != 0:
            raise OSError(f"{patch} does not apply to the project's files: {done.stderr}")
        result = {}
        for path in files:
            with open(os.path.join(folder, path), "rb") as file:
                result[path] = file.read()
        return result


@dataclass
class Message:
    """What the compiler said about a line of the sources."""
    path: str  # relative to the sources' folder
    line: int
    kind: str  # error or warning
    text: str

    def __str__(self):
        return f"{self.path}:{self.line}: {self.kind}: {self.text}"


@dataclass
class Built:
    ok: bool
    program: str  # the built program's path
    errors: list = field(default_factory=list)  # Messages; or lines, for the linker's
    warnings: list = field(default_factory=list)
    output: str = ""


class Tree:
    """A tree of sources for one demo and its CMake build, under `top`."""

    def __init__(self, top, demo):
        self.top, self.demo = os.path.abspath(top), demo
        self.src = os.path.join(self.top, "src")
        self.build = os.path.join(self.top, "build")

    def lay(self, files):
        """Links src/ to the project's files and writes the given ones in the demo's
        folder and common/; a file whose contents are the same keeps its time, so that
        only what changed is built again."""
        os.makedirs(self.src, exist_ok=True)
        written = changed_folders(self.demo)
        for entry in os.listdir(ROOT):
            if LEFT_OUT.match(entry) or entry in written:
                continue
            link, target = os.path.join(self.src, entry), os.path.join(ROOT, entry)
            if os.path.islink(link) and os.readlink(link) != target:
                os.unlink(link)  # a tree made for another checkout
            if not os.path.islink(link):
                os.symlink(target, link)
        for folder in written:
            path = os.path.join(self.src, folder)
            if os.path.islink(path):
                os.unlink(path)
        for path, data in files.items():
            target = os.path.join(self.src, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            try:
                with open(target, "rb") as file:
                    if file.read() == data:
                        continue
            except FileNotFoundError:
                pass
            with open(target, "wb") as file:
                file.write(data)

    def make(self, jobs=None):
        """Builds the demo and what the driver preloads; a failed configure is taken as
        a failed build."""
        program = os.path.join(self.build, "bin", self.demo)
        if not os.path.exists(os.path.join(self.build, "CMakeCache.txt")):
            configured = run(["cmake", "-S", self.src, "-B", self.build,
                              "-DDEMO_WARNINGS_AS_ERRORS=OFF", "-DBUILD_TESTING=OFF"])
            if configured.returncode != 0:
                shutil.rmtree(self.build, ignore_errors=True)
                return Built(False, program, [configured.stdout.strip()],
                             output=configured.stdout)
        jobs = jobs or len(os.sched_getaffinity(0))
        done = run(["cmake", "--build", self.build, "-j", str(jobs), "--target",
                    self.demo, "swap_counter"])
        errors, warnings = self.messages(done.stdout)
        if done.returncode != 0 and not errors:  # the linker's, or make's own
            errors = [line for line in done.stdout.splitlines()
                      if re.search(r"error|undefined reference", line)] or [
                          done.stdout.strip().splitlines()[-1]]
        return Built(done.returncode == 0, program, errors, warnings, done.stdout)

    def messages(self, output):
        """The compiler's errors and warnings about the tree's sources."""
        errors, warnings = [], []
        prefix = os.path.join(self.src, "")
        pattern = r"^(.*?):(\d+):(?:\d+:)? (error|warning): (.*)$"
        for path, line, kind, text in re.findall(pattern, output, re.M):
            if path.startswith(prefix):
                path = path[len(prefix):]
            message = Message(path, int(line), kind, text)
            (errors if kind == "error" else warnings).append(message)
        return errors, warnings


def run(command):
    return subprocess.run(command, capture_output=False, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=COMPILING,
                          env=dict(os.environ, LC_ALL="C"))


def tree(role, demo, top=BUILD):
    """The tree of a role ("yours", "reference") for a demo."""
    return Tree(os.path.join(top, f"{role}-{demo}"), demo)
