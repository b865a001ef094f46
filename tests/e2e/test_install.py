# SPDX-License-Identifier: MIT
"""cmake --install of the desktop build: the programs and opengl.png in bin/, and in
share/doc/opengl-demos/ the project's LICENSE and NOTICES.txt, which covers everything
the programs' links pulled in besides the shared libraries they load; and the licence
named at the head of every source file."""

import filecmp
import os
import subprocess

from drive.demos import DEMOS
from drive.program import BIN
from notices import ROOT, linked, uncovered

BUILD = os.path.abspath(os.path.join(BIN, ".."))
EVERY_DEMO = list(DEMOS)
DATA = sorted({data for demo in DEMOS.values() for data in demo.data})


def test_the_install_holds_the_programs_their_picture_the_licence_and_the_notices(
        tmp_path):
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(tmp_path)],
                   capture_output=True, timeout=120, check=True)
    assert sorted(os.listdir(tmp_path / "bin")) == sorted(EVERY_DEMO + DATA)
    documents = tmp_path / "share" / "doc" / "opengl-demos"
    assert sorted(os.listdir(documents)) == ["LICENSE", "NOTICES.txt"]
    assert filecmp.cmp(documents / "LICENSE", os.path.join(ROOT, "LICENSE"), shallow=False)
    notices = (documents / "NOTICES.txt").read_text(encoding="utf-8")
    inputs = [(name, "map", os.path.join(BUILD, "maps", f"{name}.map"), None)
              for name in EVERY_DEMO]
    assert uncovered(notices, inputs, BUILD) == []
    everything = {os.path.basename(part) for _, kind, path, _ in inputs
                  for part in linked(path, kind)}
    assert {"Scrt1.o", "crtbeginS.o", "libc_nonshared.a"} <= everything  # glibc's, GCC's


SOURCES = (".cpp", ".h", ".js", ".css", ".py", ".sh", ".cmake", "CMakeLists.txt")


def test_every_source_of_the_project_names_its_licence_at_its_head():
    listed = subprocess.run(["git", "-C", ROOT, "ls-files"], capture_output=True,
                            text=True, check=True).stdout.split()
    sources = [path for path in listed if path.endswith(SOURCES)]
    assert len(sources) > 100
    unnamed = []
    for path in sources:
        with open(os.path.join(ROOT, path), encoding="utf-8") as file:
            head = [file.readline() for _ in range(2)]
        if not any("SPDX-License-Identifier: MIT" in line for line in head):
            unnamed.append(path)
    assert unnamed == []
