#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""web.py [--seconds S] [--rounds N] [--loads N] [--only speed|load] [--write]: the
browser build's load and speed. For each demo: the bytes its page transfers and the time
until it has drawn its first frame on a slow network; its frames per second in headless
Chromium (SwiftShader's WebGL, the frame rate left unlimited) beside those of
bench/web/bare.html drawing the same primitives as a hand-written WebGL page would, the
two in turn, round after round, and with the frame recorder taking every frame; and
where a frame's time goes, from Chromium's sampling profiler. --write puts the figures in their section of docs/benchmarks.md. Needs the
browser build (./setup.sh --web); run it again after any change beneath the programs."""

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

UNLIMITED = ("--disable-gpu-vsync", "--disable-frame-rate-limit")
SLOW = (1600, 150)  # the slow network: kbit/s each way, ms added to each request
READY_GOAL = {"picture_quad": 3.0}  # seconds to the first frame on it; the others: 1
RATIO_GOAL, SPREAD_GOAL = 0.9, 0.1  # demo / bare, and the rounds' spread about it


def rate(page, seconds):
    """Frames per second of a running page over `seconds`."""
    page.reach(page.swaps() + 5)  # past the start
    first, start = page.swaps(), time.monotonic()
    time.sleep(seconds)
    return (page.swaps() - first) / (time.monotonic() - start)


def recording(page):
    """The page with the frame recorder taking every frame, as the open probe has it."""
    page.reach(1)  # the program running
    page.script("Module._demo_probe_every(1);")
    return page


def speeds(browser, url, names, rounds, seconds):
    """Each demo's and its bare page's frames per second, one after the other in each
    round, the bare page first in every other round, the demos in turn within a round:
    so that both meet the same load as the machine's changes; and the demo's with every
    frame recorded, after them."""
    demo = {name: [] for name in names}
    bare = {name: [] for name in names}
    recorded = {name: [] for name in names}
    for round in range(rounds):
        for name in names:
            pages = [(demo, f"{url}{name}.html"), (bare, f"{url}bare.html?demo={name}")]
            for found, page in pages[::-1] if round % 2 else pages:
                found[name].append(rate(Page(browser, page, name), seconds))
            recorded[name].append(rate(recording(Page(browser, f"{url}{name}.html", name)),
                                       seconds))
    return demo, bare, recorded


# --- where a frame's time goes ----------------------------------------------------------

PARTS = [  # what a profile's samples are put under, by their place in the call stack
    ("program", "The program and the layer beneath it (wasm)"),
    ("emulation", "emscripten's GL glue: its JavaScript"),
    ("emulated", "emscripten's GL glue: its WebGL calls"),
    ("webgl", "Other calls into the browser (WebGL, animation frames)"),
    ("loop", "Main loop, SDL, the page's scripts"),
    ("browser", "The browser's own work"),
    ("idle", "Idle: waiting for the next frame"),
]


def part(stack):
    """What one sample, its call stack from the leaf up as (function, url), counts as."""
    leaf, url = stack[0]
    if leaf == "(idle)":
        return "idle"
    if leaf in ("(program)", "(garbage collector)"):
        return "browser"
    if url.startswith("wasm://") or url.endswith(".wasm"):
        return "program"
    native = not url  # a function of the browser's called from a script: WebGL's, say
    if any(name.startswith("_gl") for name, _ in stack):  # emscripten's glDrawArrays, glUniform...
        return "emulated" if native else "emulation"
    return "webgl" if native else "loop"


def profile(browser, url, name, seconds):
    """Milliseconds per frame of each part, from Chromium's sampling profiler over
    `seconds` of the running page."""
    page = Page(browser, url, name)
    page.reach(page.swaps() + 5)
    browser.cdp("Profiler.enable")
    browser.cdp("Profiler.setSamplingInterval", interval=200)  # microseconds
    browser.cdp("Profiler.start")
    first = page.swaps()
    time.sleep(seconds)
    found = browser.cdp("Profiler.stop")["profile"]
    frames = max(page.swaps() - first, 1)
    browser.cdp("Profiler.disable")
    nodes = {node["id"]: node for node in found["nodes"]}
    parent = {child: node["id"] for node in found["nodes"]
              for child in node.get("children", [])}
    per_part = {name: 0.0 for name, _ in PARTS}
    calls = {}  # the time in the browser's functions that scripts call, by their names
    for sample, delta in zip(found["samples"], found["timeDeltas"]):
        stack, at = [], sample
        while at is not None:
            frame = nodes[at]["callFrame"]
            stack.append((frame["functionName"], frame["url"]))
            at = parent.get(at)
        found_part = part(stack)
        per_part[found_part] += delta / 1000
        if found_part in ("emulated", "webgl") and stack[0][0]:
            calls[stack[0][0]] = calls.get(stack[0][0], 0) + delta / 1000
    heaviest = sorted(calls.items(), key=lambda call: -call[1])[:3]
    return ({name: ms / frames for name, ms in per_part.items()},
            [(call, ms / frames) for call, ms in heaviest])


# --- the load on a slow network -----------------------------------------------------------

READY = """const done = arguments[arguments.length - 1];
  const look = () => {
    const d = window.demo;
    if (d && (d.firstFrameAt !== null || d.problem !== null || d.status !== null)) {
      const entries = [...performance.getEntriesByType('navigation'),
                       ...performance.getEntriesByType('resource')];
      done({ready: d.firstFrameAt, problem: d.problem,
            bytes: entries.reduce((sum, e) => sum + e.transferSize, 0),
            files: entries.map((e) => [e.name.split('/').pop(), e.transferSize])});
    } else {
      setTimeout(look, 20);
    }
  };
  look();"""


def load(browser, url, name, times):
    """The median over `times` loads of the seconds from the page's request to its first
    frame, and the bytes the page transferred, on the slow network with nothing cached."""
    browser.cdp("Network.enable")
    browser.cdp("Network.setCacheDisabled", cacheDisabled=True)
    Page(browser, f"{url}{name}.html", name).reach(1)  # the browser's own start-up first
    browser.throttle(*SLOW)
    found = []
    try:
        for _ in range(times):
            browser.driver.get("about:blank")
            browser.driver.get(f"{url}{name}.html")
            found.append(browser.driver.execute_async_script(READY))
    finally:
        browser.throttle(None)
    problems = [result["problem"] for result in found if result["ready"] is None]
    assert not problems, f"{name}'s page did not start: {problems[0]}"
    return (statistics.median(result["ready"] for result in found) / 1000,
            statistics.median(result["bytes"] for result in found))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=3)
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--only", choices=("speed", "load"))
    parser.add_argument("--write", action="store_true")
    arguments = parser.parse_args()
    names = [name for name in DEMOS if os.path.exists(os.path.join(SITE, f"{name}.wasm"))]
    for name in DEMOS:
        if name not in names:
            print(f"{name}: not built", file=sys.stderr)
    folder = tempfile.mkdtemp(prefix="bench-web-")
    site_copy(folder)
    shutil.copy(os.path.join(HERE, "web", "bare.html"), folder)
    server, browser = Server(folder), Browser(extra=UNLIMITED)
    results = {"load": os.getloadavg()[0], "seconds": arguments.seconds,
               "rounds": arguments.rounds, "loads": arguments.loads,
               "version": "Chromium " + browser.driver.capabilities.get("browserVersion", "")}
    try:
        if arguments.only != "speed":
            results["loaded"] = {name: load(browser, server.url, name, arguments.loads)
                                 for name in names}
        if arguments.only != "load":
            results["demo"], results["bare"], results["recorded"] = speeds(
                browser, server.url, names, arguments.rounds, arguments.seconds)
            results["parts"] = {name: (profile(browser, f"{server.url}{name}.html", name,
                                               arguments.seconds),
                                       profile(browser, f"{server.url}bare.html?demo={name}",
                                               "bare", arguments.seconds))
                                for name in names}
    finally:
        browser.close()
        server.close()
        shutil.rmtree(folder, ignore_errors=True)
    lines = section(names, results)
    print("\n".join(lines[2:]))
    if arguments.write:
        write(lines)


def ratios(results, name):
    return [d / b for d, b in zip(results["demo"][name], results["bare"][name])]


def section(names, results):
    lines = [sections.BROWSER, "",
             "`bench/web.py --write` measures the browser build (`./setup.sh --web`) and"
             " writes this section; `bench/run.sh` keeps it as it is. Headless"
             f" {results['version']}, SwiftShader's WebGL; the machine's load average was"
             f" {results['load']:.1f} at the start."]
    if "loaded" in results:
        slow_kbits, slow_latency = SLOW
        lines += [
            "", "### Loading",
            "", "Each page loaded afresh (nothing cached) through `platform/web/serve.py`"
            f" on a network that Chromium slows to {slow_kbits / 1000:g} Mbit/s with"
            f" {slow_latency} ms added to each request: the time from the page's request"
            " to the program's first frame and the bytes transferred for it (the page,"
            f" its scripts, style and icon, the program and its data), medians of"
            f" {results['loads']} loads.", "",
            "| Page | Bytes transferred | Ready after | Goal |", "|---|---:|---:|---:|"]
        for name in names:
            ready, transferred = results["loaded"][name]
            goal = READY_GOAL.get(name, 1.0)
            mark = "" if ready <= goal else " (over)"
            lines.append(f"| `{name}` | {transferred / 1024:,.0f} KiB | **{ready:.2f} s**"
                         f"{mark} | ≤ {goal:g} s |")
    if "demo" in results:
        lines += [
            "", "### Frames per second",
            "", f"Frames counted in the page over {results['seconds']:g} s, the frame rate"
            " left unlimited, beside `bench/web/bare.html`, which draws the same"
            " primitives as a hand-written WebGL page would: each with the shader it needs"
            " (one colour, a colour per corner, or the picture), from a buffer filled"
            f" once. {results['rounds']} rounds; in each, every demo and then its bare page"
            " (the bare page first in every other round). The medians, the median of the"
            " rounds' ratios and their spread (the lowest and highest ratio).", "",
            "| Program | Frames per second | Bare WebGL | Demo / bare | Spread |"
            " Goal: ≥ 0.9, spread ±10% |", "|---|---:|---:|---:|---:|---|"]
        for name in names:
            found = ratios(results, name)
            median = statistics.median(found)
            spread = max(abs(min(found) / median - 1), abs(max(found) / median - 1))
            met = median >= RATIO_GOAL and spread <= SPREAD_GOAL
            lines.append(
                f"| `{name}` | {statistics.median(results['demo'][name]):.0f} |"
                f" {statistics.median(results['bare'][name]):.0f} | **{median:.2f}** |"
                f" {min(found):.2f}–{max(found):.2f} (±{100 * spread:.0f}%) |"
                f" {'met' if met else 'not met'} |")
        lines += [
            "", "The panel is closed in these pages, and the frame recorder beneath the"
            " programs records nothing until asked. Asked to record every frame, as the"
            " open probe has it (`Module._demo_probe_every(1)`), in the same rounds:"
            " the frames per second then, and what recording adds to a frame's time"
            " (the medians' difference).", "",
            "| Program | Frames per second, recording | A frame | Recording adds |"
            " Goal: at most a frame's time |", "|---|---:|---:|---:|---|"]
        for name in names:
            plain = 1000 / statistics.median(results["demo"][name])
            taken = 1000 / statistics.median(results["recorded"][name])
            lines.append(
                f"| `{name}` | {statistics.median(results['recorded'][name]):.0f} |"
                f" {plain:.3f} ms | **{taken - plain:.3f} ms** |"
                f" {'met' if taken - plain <= plain else 'not met'} |")
        lines += [
            "", "### Where a frame's time goes",
            "", "Milliseconds per frame of each part of the work on the page's thread,"
            " from Chromium's sampling profiler (DevTools protocol, 200 µs samples) over"
            f" {results['seconds']:g} s of each page, each sample put under a part by its"
            " call stack: the program's WebAssembly with the fixed-function layer"
            " beneath it (`platform/web/fixed_function.cpp`); emscripten's GL glue (the"
            " JavaScript under one of its `gl…` entry points), apart from the WebGL calls"
            " it makes; the other calls into the browser (all of the bare page's WebGL"
            " calls, `requestAnimationFrame`); the rest of the JavaScript (emscripten's"
            " main loop and SDL, the page's scripts); the"
            " browser's own work on that thread (garbage collection too); and idle time,"
            " waiting for the next animation frame while the GPU process draws. The"
            " profiler slows the scripts it samples, so these frames are longer than"
            " those above: the parts' shares are what counts.", "",
            "| Page | " + " | ".join(label for _, label in PARTS) + " | Frame |",
            "|---|" + "---:|" * (len(PARTS) + 1)]
        for name in names:
            for label, (parts, _) in zip((f"`{name}`", "bare"), results["parts"][name]):
                lines.append(f"| {label} | " + " | ".join(
                    f"{parts[key]:.3f}" for key, _ in PARTS) +
                    f" | {sum(parts.values()):.3f} |")
        lines += ["", "The calls into the browser that take longest, in milliseconds per"
                  " frame:", ""]
        for name in names:
            for label, (_, heaviest) in zip((f"`{name}`", "its bare page"),
                                            results["parts"][name]):
                lines.append(f"- {label}: " + (", ".join(
                    f"`{call}` {ms:.3f}" for call, ms in heaviest) or "none"))
        lines += ["", next_step(names, results)]
    return lines


def next_step(names, results):
    """What the measurements say of the demos below the goal."""
    short = [name for name in names if statistics.median(ratios(results, name)) < RATIO_GOAL]
    if not short:
        return "Every demo draws at 0.9 of its bare page or better."
    costs = []
    for name in short:
        (demo, heaviest), (bare, _) = results["parts"][name]
        layer = demo["emulation"] + demo["emulated"]
        scripts = layer + demo["loop"] + demo["program"] + demo["webgl"]
        most = f", most in `{heaviest[0][0]}`" if heaviest else ""
        costs.append(f"`{name}` spends {scripts:.2f} ms a frame in scripts, {layer:.2f} of"
                     f" them in emscripten's GL glue ({demo['emulated']:.2f} in the WebGL calls"
                     f" it makes{most}), where its bare page spends"
                     f" {bare['loop'] + bare['webgl']:.2f}")
    return ("Below 0.9 of the bare page: " + "; ".join(costs) + ". The difference lies"
            " beneath the programs, in the layer that draws their calls with WebGL and"
            " the WebGL calls it makes each frame: the calls named above are where to"
            " start.")


def write(lines):
    """Puts the section in docs/benchmarks.md, in place of the one there."""
    path = os.path.join(HERE, "..", "docs", "benchmarks.md")
    sections.put(path, lines)
    print("wrote the browser's section of", os.path.normpath(path))


if __name__ == "__main__":
    main()
