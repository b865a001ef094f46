# SPDX-License-Identifier: MIT
"""docs/benchmarks.md is written by several benchmarks: each writes the sections under
its own headings and keeps the others' as they are."""

import re

BROWSER = "## In a browser"  # bench/web.py
WINDOWS = "## The Windows build"  # bench/windows.py
EXERCISES = "## The exercises' checks"  # bench/exercises.py
EDITING = "## Editing in the page"  # bench/edit.py


def _find(text, heading):
    return re.search(rf"^{re.escape(heading)}\n.*?(?=^## |\Z)", text, re.S | re.M)


def _read(path):
    try:
        with open(path) as file:
            return file.read()
    except FileNotFoundError:
        return ""


def kept(path, *headings):
    """The sections under these headings in the page at path, each after a blank line."""
    text = _read(path)
    found = [_find(text, heading) for heading in headings]
    return "".join("\n" + match.group(0).rstrip("\n") + "\n" for match in found if match)


def put(path, lines):
    """Writes lines, a section with its heading first, in place of the page's section
    under that heading, or at its end."""
    text = _read(path)
    block = "\n".join(lines).rstrip("\n") + "\n"
    found = _find(text, lines[0])
    if found:
        rest = text[found.end():]
        text = text[:found.start()] + block + ("\n" + rest if rest else "")
    else:
        text = text.rstrip("\n") + "\n\n" + block
    with open(path, "w") as file:
        file.write(text)
