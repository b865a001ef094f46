#!/usr/bin/python3
"""web.py [--seconds S] [--rounds N] [--write]: the browser build's weight and speed.
For each demo: its download (wasm + js + the data its page fetches), and its frames per
second in headless Chromium (SwiftShader's WebGL, the frame rate left unlimited) beside
those of bench/web/bare.html drawing the same primitives with plain WebGL, the two in
turn in one browser run. --write puts the figures in their section of
docs/benchmarks.md. Needs the browser build (./setup.sh --web)."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

import sections

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from drive.browser import SITE, Browser, Page, Server, site_copy  # noqa: E402
from drive.demos import DEMOS  # noqa: E402
GOAL_KIB = {"picture_quad": 3 * 1024}  # the others: 512
UNLIMITED = ("--disable-gpu-vsync", "--disable-frame-rate-limit")


def download(name):
    files = [f"{name}.js", f"{name}.wasm", *DEMOS[name].data]
    return sum(os.path.getsize(os.path.join(SITE, file)) for file in files)


def rate(page, count, seconds):
    """Frames per second of a running page over `seconds`, read from count()."""
    page.reach(page.swaps() + 5)  # past the start
    first, start = count(), time.monotonic()
    time.sleep(seconds)
    return (count() - first) / (time.monotonic() - start)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=3)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--write", action="store_true")
    arguments = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="bench-web-")
    site_copy(folder)
    shutil.copy(os.path.join(HERE, "web", "bare.html"), folder)
    server, browser = Server(folder), Browser(extra=UNLIMITED)
    rows, load = [], os.getloadavg()[0]
    browser_version = "Chromium " + browser.driver.capabilities.get("browserVersion", "")
    try:
        for name in DEMOS:
            if not os.path.exists(os.path.join(SITE, f"{name}.wasm")):
                print(f"{name}: not built", file=sys.stderr)
                continue
            demos, bares = [], []
            for _ in range(arguments.rounds):  # in turn, so that both meet the same load
                page = Page(browser, f"{server.url}{name}.html", name)
                demos.append(rate(page, page.swaps, arguments.seconds))
                bare = Page(browser, f"{server.url}bare.html?demo={name}", "bare")
                bares.append(rate(bare, bare.swaps, arguments.seconds))
            ratios = [d / b for d, b in zip(demos, bares)]
            rows.append((name, download(name), statistics.median(demos),
                         statistics.median(bares), statistics.median(ratios)))
    finally:
        browser.close()
        server.close()
        shutil.rmtree(folder, ignore_errors=True)
    for name, size, demo, plain, ratio in rows:
        print(f"{name}: {size / 1024:.0f} KiB (goal {GOAL_KIB.get(name, 512)} KiB), "
              f"{demo:.0f} fps, bare WebGL {plain:.0f} fps, ratio {ratio:.2f}")
    if arguments.write:
        write(section(rows, arguments, browser_version, load))


def section(rows, arguments, version, load):
    lines = [
        sections.BROWSER, "",
        "`bench/web.py --write` measures the browser build (`./setup.sh --web`) and writes"
        " this section; `bench/run.sh` keeps it as it is. Each demo's download is what its"
        " page fetches for it (its `.wasm`, its `.js` and the data it reads); its frames"
        f" per second are counted in the page over {arguments.seconds:g} s of headless"
        f" {version} (SwiftShader's WebGL, the frame rate left unlimited), beside those of"
        " `bench/web/bare.html` drawing the same primitives with one shader and buffers"
        " made once, the two in turn in the same browser run, in"
        f" {arguments.rounds} rounds: the medians, and the median of the rounds' ratios."
        f" The machine's load average was {load:.1f} at the start.",
        "",
        "| Program | Download (wasm + js + data) | Goal | Frames per second | Bare WebGL"
        " | Demo / bare (goal ≥ 0.8) |",
        "|---|---:|---:|---:|---:|---:|"]
    for name, size, demo, plain, ratio in rows:
        lines.append(f"| `{name}` | {size / 1024:.0f} KiB | {GOAL_KIB.get(name, 512)} KiB"
                     f" | {demo:.0f} | {plain:.0f} | **{ratio:.2f}** |")
    short = [name for name, _, _, _, ratio in rows if ratio < 0.8]
    heavy = [name for name, size, *_ in rows if size > GOAL_KIB.get(name, 512) * 1024]
    lines += ["", "Every download is within its goal." if not heavy else
              "Over the goal: " + ", ".join(f"`{name}`" for name in heavy) + ". Most of a"
              " download is emscripten's JavaScript for SDL and the GL emulation, and for"
              " `picture_quad` FreeImage with its PNG and JPEG readers."]
    if short:
        lines += ["", "Below 0.8 of the bare page: " + ", ".join(
            f"`{name}`" for name in short) + ". The fixed-function calls go through"
            " the layer beneath the programs (`platform/web/fixed_function.cpp`), which"
            " keeps each `glBegin`/`glEnd`'s vertices in a buffer while they do not"
            " change, as the bare page does, but takes every call of the program through"
            " the frame recorder and from WebAssembly to WebGL; the programs' own code"
            " per frame is a few calls."]
    return lines


def write(lines):
    """Puts the section in docs/benchmarks.md, in place of the one there."""
    path = os.path.join(HERE, "..", "docs", "benchmarks.md")
    sections.put(path, lines)
    print("wrote the browser's section of", os.path.normpath(path))


if __name__ == "__main__":
    main()
