# SPDX-License-Identifier: MIT
"""python3 -m probe [--json] [--key KEY@FRAMES]... DEMO [FRAME]:
Runs the desktop demo on a virtual X server of its own, with the frame recorder beneath
it, for FRAME frames (2 unless given: frame 1 also holds what main sets up before its loop) and
prints that frame: the state it starts with and the calls that set it, then its every GL
and GLU call with the file and line that made it, the matrix after each call that
changes one, and each vertex's way from object to window coordinates (in pixels from the
top left, to one decimal). --json prints the same report as the page's
window.demo.probe() gives it.

Keys go into the program's event queue at the start of the frames named, by their X
names (Up, Down, Return, F11, Escape, space, a, ...): KEY@N presses and releases KEY in
frame N; KEY@N-M presses it in frame N and releases it in frame N + 1 after M, so that it
is held for frames N to M. For example, picture_quad's frame 40 after Up held for 30
frames:  --key Up@1-30 picture_quad 40"""

import argparse
import json
import sys

from drive.demos import DEMOS
from probe.desktop import key_events, record
from probe.text import text


def main():
    parser = argparse.ArgumentParser(
        prog="./run.sh --probe", description=__doc__.split("\n\n")[0].split(":\n", 1)[1],
        epilog=__doc__.split("\n\n")[1], formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("demo", choices=list(DEMOS), metavar="DEMO",
                        help="one of " + ", ".join(DEMOS))
    parser.add_argument("frame", nargs="?", type=int, default=2, metavar="FRAME",
                        help="the frame to print, counted from 1 (default 2)")
    parser.add_argument("--key", action="append", default=[], metavar="KEY@FRAMES",
                        help="a key given at these frames (repeatable)")
    parser.add_argument("--json", action="store_true", help="print the report as JSON")
    arguments = parser.parse_args()
    if arguments.frame < 1:
        parser.error("FRAME counts from 1")
    try:
        key_events(arguments.key)
    except ValueError as error:
        parser.error(str(error))
    try:
        report = record(arguments.demo, arguments.frame, arguments.key)
    except AssertionError as error:
        sys.exit(f"{arguments.demo}: {error}")
    if arguments.json:
        json.dump(report, sys.stdout, ensure_ascii=False)
        print()
    else:
        sys.stdout.write(text(report, arguments.demo))


if __name__ == "__main__":
    main()
