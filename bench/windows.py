# SPDX-License-Identifier: MIT
"""The Windows build's sizes and each demo's time to its first frame under Wine beside
the desktop program's, measured in one run on one virtual X server with openbox, into
the section "The Windows build" of docs/benchmarks.md (bench/measure.py keeps it).

Usage: bench/windows.sh [--runs N]; it builds what is missing first."""

import argparse
import os
import statistics
import sys
import time

import sections

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from drive.demos import DEMOS  # noqa: E402
from drive.display import Display  # noqa: E402
from drive.program import Program  # noqa: E402
from drive.wine import WINDOWS_BIN, WINDOWS_ZIP, WinePrefix, WineProgram  # noqa: E402

ZIP = WINDOWS_ZIP
PACKED = os.path.join(WINDOWS_BIN, "..", "zip",  # what the zip holds
                      os.path.basename(ZIP).replace("-windows.zip", ""))


def first_frame(start):
    """Seconds from the start of a program to its first buffer swap; the program is
    ended with Escape once it has shown it."""
    began = time.monotonic()
    program = start()
    try:
        program.reach(1)
        took = time.monotonic() - began
        program.keys("Escape")
        assert program.finish().status == 0
    finally:
        program.kill()
    return took


def measure(runs):
    display = Display()
    prefix = WinePrefix()
    try:
        times = {}
        for name in DEMOS:
            desktop = [first_frame(lambda: Program(display, name, data=True))
                       for _ in range(runs)]
            # the first run under Wine starts the prefix's Wine server; the others find
            # it running
            prefix.end_server()
            wine = [first_frame(lambda: WineProgram(display, prefix, name, data=True))
                    for _ in range(runs + 1)]
            times[name] = desktop, wine
        return times
    finally:
        prefix.close()
        display.close()


def kib(path):
    return f"{os.path.getsize(path) / 1024:,.0f} KiB"


def section(times, runs):
    lines = [
        sections.WINDOWS,
        "",
        "Measured by `bench/windows.sh`: the zip that `./run.sh --windows` packs, and",
        "each demo's time from its start to its first buffer swap under Wine (Wine's own",
        "trace of the swap, as in the tests) beside the same demo's on the desktop (the",
        "tests' swap counter), on one Xvfb with openbox. The first run under Wine starts",
        "the prefix's Wine server; the others find it running. Medians of "
        f"{runs} runs, on a machine shared with other work: tenths of a second are noise.",
        "",
        f"`dist/{os.path.basename(ZIP)}`: **{kib(ZIP)}**; unpacked:",
        "",
        "| File | Size |",
        "|---|---|",
    ]
    for name in sorted(os.listdir(PACKED)):
        lines.append(f"| `{name}` | {kib(os.path.join(PACKED, name))} |")
    lines += [
        "",
        "| Program | Desktop | Wine, server running | Wine, first run |",
        "|---|---|---|---|",
    ]
    for name, (desktop, wine) in times.items():
        lines.append(f"| `{name}` | {statistics.median(desktop):.3f} s | "
                     f"{statistics.median(wine[1:]):.3f} s | {wine[0]:.3f} s |")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    times = measure(options.runs)
    page = os.path.join(ROOT, "docs", "benchmarks.md")
    sections.put(page, section(times, options.runs))
    print("wrote the Windows build's section of", page)


if __name__ == "__main__":
    main()
