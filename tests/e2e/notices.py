# SPDX-License-Identifier: MIT
"""Whether a notices file covers what the links of its artefacts really pulled in: for
every object and archive member that a GNU ld link map or a wasm-ld trace names, and
every file an esbuild metafile names as bundled, the section of its owner (the project,
a folder of deps/build.sh, a Debian package, an npm package) names the file among its
parts and holds the owner's licence text."""

import glob
import json
import os
import re
import subprocess

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def linked(path, kind):
    """The files a link map ("map") or a wasm-ld --trace output ("trace") names as
    linked: objects loaded and archives with a member included; or those an esbuild
    metafile ("esbuild") names as bundled."""
    if kind == "esbuild":
        with open(path) as file:
            bundled = json.load(file)["inputs"]
        return sorted(os.path.normpath(os.path.join(os.path.dirname(path), name))
                      for name in bundled)
    with open(path, errors="replace") as file:
        lines = file.read().splitlines()
    if kind == "map":
        found = [line[5:] for line in lines if re.fullmatch(r"LOAD \S+\.o(bj)?", line)]
        found += [match.group(1) for line in lines
                  if (match := re.match(r"([^ (]+\.(a|lib))\(", line))]
    else:
        found = [line.split("(")[0] for line in lines if line]
    return sorted(set(found))


def licence_of(path, own, build):
    """The licence file of the owner of a linked file: own's owner for a relative path or
    one inside the build or the sources (own None: the project); an npm package's
    licence beside its package.json."""
    package = re.match(r"(.*/node_modules/(@[^/]+/)?[^/]+)/", path)
    if package:
        return glob.glob(os.path.join(package.group(1), "LICEN[CS]E*"))[0]
    if not os.path.isabs(path) or os.path.normpath(path).startswith((build + os.sep,
                                                                      ROOT + os.sep)):
        return licence_of(own, None, build) if own else os.path.join(ROOT, "LICENSE")
    folder = os.path.normpath(path)
    while folder != os.path.dirname(folder):
        folder = os.path.dirname(folder)
        kept = glob.glob(os.path.join(folder, "share", "licenses", "*", "copyright"))
        if kept:
            return kept[0]
    for listed in (os.path.normpath(path), os.path.realpath(path)):
        answer = subprocess.run(["dpkg-query", "-S", listed], capture_output=True,
                                text=True, check=False)
        if answer.returncode == 0:
            package = answer.stdout.split(":")[0]
            return os.path.realpath(f"/usr/share/doc/{package}/copyright")
    raise AssertionError(f"no owner known for {path}")


def sections(notices):
    """The notices' sections: (their head with the Parts: line, their whole text)."""
    text = notices.replace("\r\n", "\n")
    parts = re.split(r"^={80}\n", text, flags=re.M)
    return [(parts[i] + parts[i + 1].split("\n\n")[0], parts[i] + parts[i + 1])
            for i in range(1, len(parts) - 1, 2)]


def uncovered(notices, inputs, build):
    """What the notices leave out: (artefact, linked file) for each file linked into an
    artefact whose owner's section does not name it with the owner's licence text.
    inputs: (artefact, kind, path, own) for each map or trace."""
    found = sections(notices)
    missing = []
    for artefact, kind, path, own in inputs:
        for part in linked(path, kind):
            licence = licence_of(part, own, build)
            with open(licence, errors="replace") as file:
                opening = file.read(400).replace("\r\n", "\n")
            name = os.path.basename(own if own and not os.path.isabs(part) else part)
            if not any(re.search(rf"^Parts: (.*, )?{re.escape(name)}(,|$)", head, re.M)
                       and opening in whole for head, whole in found):
                missing.append((artefact, part))
    return missing


def generator_fails_on(linked_file, build):
    """Runs cmake/notices.cmake on a link map that names linked_file, and returns
    whether it refused to write notices."""
    folder = os.path.join(build, "notices-check")
    os.makedirs(folder, exist_ok=True)
    map_file = os.path.join(folder, "made.map")
    with open(map_file, "w") as file:
        file.write(f"{linked_file}(member.o)\n                              made.o (symbol)\n")
    with open(os.path.join(folder, "inputs"), "w") as file:
        file.write(f"made.exe|map|{map_file}\n")
    answer = subprocess.run(
        ["cmake", f"-DLIST={folder}/inputs", f"-DOUT={folder}/NOTICES.txt", "-DTITLE=a check",
         "-DVERSION=0", f"-DLICENSE={ROOT}/LICENSE", f"-DBUILD={build}",
         f"-DSOURCE={ROOT}", "-P", os.path.join(ROOT, "cmake", "notices.cmake")],
        capture_output=True, text=True, check=False)
    return answer.returncode != 0 and "no licence is known for" in answer.stderr
