# SPDX-License-Identifier: MIT
"""The demos of demos.txt, the project's one list of them, in its order."""

import os
import re
from dataclasses import dataclass

from drive import ROOT

LIST = os.path.join(ROOT, "demos.txt")


@dataclass(frozen=True)
class Demo:
    name: str
    libraries: tuple  # the project's libraries it is built with
    data: tuple  # the files it reads from the folder it runs in
    keys: tuple  # the keys it takes besides Escape, by their X names
    about: str  # what it shows
    keys_text: str  # what its keys do: the "Keys:" line of its header comment

    @property
    def source(self):
        return os.path.join(ROOT, self.name, self.name + ".cpp")


def read(path=LIST):
    """The demos of the list at path, by name."""
    demos = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if not line.strip() or line.startswith("#"):
                continue
            name, libraries, data, keys, about = (field.strip()
                                                  for field in line.split("|", 4))
            with open(os.path.join(ROOT, name, name + ".cpp"), encoding="utf-8") as source:
                found = re.search(r"^// Keys: (.*)$", source.read(), re.M)
            assert found, f"{name}/{name}.cpp: no \"// Keys:\" line in its header comment"
            demos[name] = Demo(name, tuple(libraries.split()), tuple(data.split()),
                               tuple(keys.split()), about, found.group(1))
    return demos


DEMOS = read()
