#!/usr/bin/python3
"""web.py [--seconds S] [--markdown]: the browser build's weight and speed. For each demo:
its download (wasm + js + the data its page fetches), and its frames per second in
headless Chromium (SwiftShader's WebGL, the frame rate left unlimited) beside those of
bench/web/bare.html drawing the same primitives with plain WebGL, in one browser run, the
two measured in turn over the same time. Needs the browser build (./setup.sh --web)."""

import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../tests/e2e"))
from browser import SITE, Browser, Page, Server, site_copy  # noqa: E402

DEMOS = {"blank_window": (), "white_shapes": (), "tinted_shapes": (),
         "picture_quad": ("opengl.png",)}
GOAL_KIB = {"picture_quad": 3 * 1024}  # the others: 512
UNLIMITED = ("--disable-gpu-vsync", "--disable-frame-rate-limit")


def download(name):
    files = [f"{name}.js", f"{name}.wasm", *DEMOS[name]]
    return sum(os.path.getsize(os.path.join(SITE, file)) for file in files)


def rate(page, count, seconds):
    """Frames per second of a running page over `seconds`, read from count()."""
    page.reach(page.swaps() + 5)  # past the start
    first, start = count(), time.monotonic()
    time.sleep(seconds)
    return (count() - first) / (time.monotonic() - start)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--markdown", action="store_true")
    arguments = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="bench-web-")
    site_copy(folder)
    shutil.copy(os.path.join(HERE, "web", "bare.html"), folder)
    server, browser = Server(folder), Browser(extra=UNLIMITED)
    rows = []
    try:
        for name in DEMOS:
            if not os.path.exists(os.path.join(SITE, f"{name}.wasm")):
                print(f"{name}: not built", file=sys.stderr)
                continue
            page = Page(browser, f"{server.url}{name}.html", name)
            demo = rate(page, page.swaps, arguments.seconds)
            bare = Page(browser, f"{server.url}bare.html?demo={name}", "bare")
            plain = rate(bare, bare.swaps, arguments.seconds)
            rows.append((name, download(name), demo, plain))
    finally:
        browser.close()
        server.close()
        shutil.rmtree(folder, ignore_errors=True)
    if arguments.markdown:
        print("| demo | download (wasm + js + data) | goal | demo fps | bare WebGL fps | "
              "demo / bare |")
        print("|---|---:|---:|---:|---:|---:|")
    for name, size, demo, plain in rows:
        goal = GOAL_KIB.get(name, 512)
        if arguments.markdown:
            print(f"| `{name}` | {size / 1024:.0f} KiB | {goal} KiB | {demo:.0f} | "
                  f"{plain:.0f} | {demo / plain:.2f} |")
        else:
            print(f"{name}: {size / 1024:.0f} KiB (goal {goal} KiB), {demo:.0f} fps, "
                  f"bare WebGL {plain:.0f} fps, ratio {demo / plain:.2f}")


if __name__ == "__main__":
    main()
