#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""edit.py [--rounds N] [--cores N] [--write]: how long the pages' Run takes, from the
click to the new program's first frame, for each demo: the editing server
(platform/web/serve.py --edit) and headless Chromium on that many cores (2 unless
told; the least busy ones), the demo's own source changed anew each round (so that it is compiled again, the
rest taken from the build); and a Check of the demo's first exercise, the first of the
server's launch and the next. --write puts the figures in their section of
docs/benchmarks.md. Needs the browser build (./setup.sh --web)."""

import argparse
import os
import statistics
import sys
import time

import sections

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from drive import ROOT  # noqa: E402
from drive.browser import Browser, EditingServer, Page  # noqa: E402
from drive.demos import DEMOS  # noqa: E402
from drive.wait import wait_until  # noqa: E402

GOAL = {"picture_quad": 5.0}  # seconds; the others: 3
CHECK_GOAL = 15.0  # seconds
SERVE = [os.path.join(ROOT, "platform", "web", "serve.py"), "--edit"]


def one_run(page, text):
    """Seconds from Run to the build's answer and to the new program's first frame."""
    page.edit(f"{page.name}.cpp", text)
    start = time.monotonic()
    outcome = page.wait("return window.demo.run();")
    built = time.monotonic() - start
    assert outcome["ok"], outcome["log"]
    assert outcome["compiled"] == 1, outcome  # the demo's own file, the rest from the build
    wait_until(lambda: page.script("return location.pathname === arguments[0] && "
                                   "!!window.demo && !!window.demo.frames && "
                                   "window.demo.frames() > 0;", outcome["page"]),
               "the new program's first frame", poll=0.005)
    return built, time.monotonic() - start


def timed_check(page):
    """Seconds a Check of the demo's first exercise takes, with its verdict; None where
    the page lists no exercise."""
    first = page.script("const o = document.querySelector('#exercise option');"
                        "return o && o.value;")
    if not first:
        return None
    start = time.monotonic()
    verdict = page.check(first)
    return first, time.monotonic() - start, verdict.get("verdict")


def quietest(count, seconds=1.0):
    """The `count` cores this process may run on that were the least busy over a
    moment: other work on the machine is often pinned to the first ones."""
    def idle():
        with open("/proc/stat") as stat:
            return {int(fields[0][3:]): int(fields[4]) for fields in map(str.split, stat)
                    if fields[0].startswith("cpu") and fields[0][3:].isdigit()}
    before = idle()
    time.sleep(seconds)
    after = idle()
    allowed = os.sched_getaffinity(0)
    return sorted(sorted(allowed, key=lambda core: after[core] - before[core])[-count:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cores", type=int, default=2)
    parser.add_argument("--write", action="store_true")
    arguments = parser.parse_args()
    cores = quietest(arguments.cores)
    os.sched_setaffinity(0, cores)
    server, browser = EditingServer(SERVE), Browser()
    rows, load = [], os.getloadavg()[0]
    version = "Chromium " + browser.driver.capabilities.get("browserVersion", "")
    try:
        for name in DEMOS:
            page = Page(browser, f"{server.url}{name}.html", name)
            page.editor()
            page.reach(1)
            with open(DEMOS[name].source, encoding="utf-8") as file:
                text = file.read()
            times = [one_run(page, f"{text}// round {number}\n")
                     for number in range(arguments.rounds)]
            page.editor()  # the restarted page's
            page.script("window.demo.reset(); localStorage.clear();")
            checks = [timed_check(page) for _ in range(2)]
            rows.append((name, [built for built, _ in times], [whole for _, whole in times],
                         checks))
    finally:
        browser.close()
        server.close()
    for name, built, whole, checks in rows:
        print(f"{name}: Run to the first frame {statistics.median(whole):.2f} s "
              f"({min(whole):.2f}–{max(whole):.2f}), of which the build "
              f"{statistics.median(built):.2f} s (goal {GOAL.get(name, 3.0):g} s)")
        for check in checks:
            if check:
                print(f"  Check {check[0]}: {check[1]:.1f} s, {check[2]}")
    if arguments.write:
        sections.put(os.path.join(HERE, "..", "docs", "benchmarks.md"),
                     section(rows, arguments, version, load, cores))
        print("wrote the editing section of docs/benchmarks.md")


def section(rows, arguments, version, load, cores):
    lines = [
        sections.EDITING, "",
        "`bench/edit.py --write` measures the pages' Run through the editing server"
        " (`platform/web/serve.py --edit`, as `./run.sh --web --serve` starts it) and"
        f" writes this section: on {arguments.cores} cores (the least busy of the"
        f" machine's {os.cpu_count()} at the start, {', '.join(map(str, cores))}),"
        f" in headless {version}, each"
        " demo's own source changed anew in each of"
        f" {arguments.rounds} rounds (so that it is compiled again and the rest is taken"
        " from the build), from Run to the build's answer and to the first frame of the"
        " program the page restarted from it: the medians, and the lowest and highest."
        f" The machine's load average was {load:.1f} at the start.",
        "",
        "| Program | Run to the first frame | lowest–highest | of which the build"
        " | Goal |",
        "|---|---:|---:|---:|---:|"]
    for name, built, whole, _ in rows:
        goal = GOAL.get(name, 3.0)
        median = statistics.median(whole)
        lines.append(f"| `{name}` | **{median:.2f} s** | {min(whole):.2f}–"
                     f"{max(whole):.2f} s | {statistics.median(built):.2f} s"
                     f" | ≤ {goal:g} s{'' if median <= goal else ' (missed)'} |")
    lines += ["", "Each Run compiles one file and links, a second or so of processor time on"
              " a quiet machine; where the machine is busy with other work (its load average"
              " above, against its cores), the times from Run grow with the load."]
    checked = [(name, checks) for name, _, _, checks in rows if all(checks)]
    if checked:
        lines += ["", "A Check in the page (the exercises' checker on the server, on the"
                  " sources unchanged: building them and the reference solution, running"
                  f" both and judging), goal ≤ {CHECK_GOAL:g} s:", "",
                  "| Exercise | The launch's first Check | The next |", "|---|---:|---:|"]
        for name, (first, then) in checked:
            lines.append(f"| `{first[0]}` | {first[1]:.1f} s | **{then[1]:.1f} s** |")
    return lines


if __name__ == "__main__":
    main()
