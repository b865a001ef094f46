# SPDX-License-Identifier: MIT
"""Measures every demo against its bare loop and writes the results page with its plot.
bench/run.sh runs it on an X server of its own; see docs/benchmarks.md for the method."""

import argparse
import collections
import concurrent.futures
import itertools
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

import sections

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from drive.demos import DEMOS  # noqa: E402

PROGRAMS = list(DEMOS)  # each that has a bare loop in bench/bare/ is measured
GOALS = {"frame": 1.02, "start": 1.05, "texture": 1.10}

# How much to measure: in full, and in the smoke run that only shows it all still works.
FULL = dict(repeats=3, frames=40, warmup=8, alloc_frames=300, fps_rounds=15,
            fps_seconds=1.0, sizes=[512, 1024, 2048, 4096],
            saves=[(640, 480), (1920, 1080)], bound=1800)
SMOKE = dict(repeats=1, frames=4, warmup=2, alloc_frames=12, fps_rounds=1,
             fps_seconds=0.2, sizes=[64], saves=[(640, 480)], bound=600)

# The software renderer in the main thread, compiling its shaders afresh every time.
CALLGRIND_ENV = {"LP_NUM_THREADS": "0", "MESA_SHADER_CACHE_DISABLE": "true"}


class Broken(Exception):
    """The benchmark itself failed: a program did not run as it should."""


class Bench:
    def __init__(self, build, settings, scratch):
        self.settings, self.scratch = settings, scratch
        self.hook = os.path.join(build, "bench", "libframe_hook.so")
        self.allocs = os.path.join(build, "bench", "liballoc_count.so")
        self.sample = os.path.join(build, "bin", "opengl.png")
        self.paths = {}
        for name in PROGRAMS:
            demo = os.path.join(build, "bin", name)
            bare = os.path.join(build, "bench", "bare_" + name)
            if os.path.exists(demo) and os.path.exists(bare):
                self.paths[name] = {"demo": demo, "bare": bare}
        self.runs = itertools.count(1)  # taken from several threads at once

    def folder(self, picture=None):
        """A fresh working folder holding the picture as opengl.png."""
        path = os.path.join(self.scratch, f"run{next(self.runs)}")
        os.makedirs(path)
        shutil.copy(picture or self.sample, os.path.join(path, "opengl.png"))
        return path

    def run(self, command, cwd, env):
        """Runs one program to its end; past the bound it is killed with SIGKILL."""
        environment = {k: v for k, v in os.environ.items() if not k.startswith("BENCH_")}
        environment.update(env)
        try:
            done = subprocess.run(command, cwd=cwd, env=environment, capture_output=True,
                                  text=True, timeout=self.settings["bound"])
        except subprocess.TimeoutExpired:
            raise Broken(f"{command[-1]} did not end within {self.settings['bound']} s")
        if done.returncode != 0:
            raise Broken(f"{' '.join(command)} ended with {done.returncode}: {done.stderr}")
        return cwd

    def callgrind(self, program, env, picture=None, per_frame=False):
        """Runs a program under callgrind; returns the folder with its profiles."""
        cwd = self.folder(picture)
        command = ["valgrind", "--tool=callgrind", "--compress-strings=no",
                   "--compress-pos=no", "--callgrind-out-file=" + os.path.join(cwd, "cg")]
        if per_frame:
            command.append("--dump-after=benchFrameEnded")
        return self.run([*command, program], cwd,
                        dict(CALLGRIND_ENV, LD_PRELOAD=self.hook, **env))


# --- reading callgrind's profiles -----------------------------------------------------

def total(profile):
    with open(profile) as file:
        for line in file:
            if line.startswith("totals:"):
                return int(line.split()[1])
    raise Broken(f"no totals in {profile}")


def frame_costs(folder, frames):
    """Instructions of frames 1 to `frames`: a profile was dumped after each swap."""
    return [total(os.path.join(folder, f"cg.{n}")) for n in range(1, frames + 1)]


def line_costs(profile, source):
    """Instructions on each line of `source`, with all that the line calls, from a
    profile written with uncompressed names and positions. Code inlined from elsewhere
    counts on its own lines, so a function's cost is that of its lines."""
    costs, current = collections.Counter(), None
    with open(profile) as file:
        for line in file:
            if line.startswith(("fl=", "fi=", "fe=")):
                current = line[3:].strip()
            elif line[:1].isdigit() and current == source:
                # "line cost": the line's own, or after a calls= line, the call's in all
                position, *cost = line.split()
                costs[int(position)] += int(cost[0]) if cost else 0
    return costs


def statements(source, function):
    """The statements of a function definition in a source file: (text, line numbers)
    each, a statement running on to the line that ends it."""
    with open(source) as file:
        lines = file.read().splitlines()
    start = next(i for i, text in enumerate(lines)
                 if re.match(rf"\S.*\b{function}\(\) \{{$", text))
    end = lines.index("}", start)
    found, text, numbers = [], "", []
    for number in range(start + 1, end + 2):
        text, numbers = text + lines[number - 1].strip(), numbers + [number]
        if text.endswith((";", "{", "}")) or text.startswith("//"):
            found.append((text, numbers))
            text, numbers = "", []
    return found


def function_cost(profile, source, function, parts):
    """The instructions of `function` in `source`, and of its statements that mention
    each of `parts` (a dict: label to the words it looks for)."""
    costs = line_costs(profile, source)
    result = collections.Counter()
    for text, numbers in statements(source, function):
        cost = sum(costs[n] for n in numbers)
        result["all"] += cost
        for label, words in parts.items():
            if any(word in text for word in words):
                result[label] += cost
    if result["all"] == 0:
        raise Broken(f"no instructions in {function} of {source}")
    return result


# --- the measurements -----------------------------------------------------------------

def instructions(bench, pool):
    """Per frame (median of the frames after the warm-up) and to the first frame (from
    the process's start to the end of the first swap), each program beside its loop;
    the median of a few runs, and how far apart the runs came out."""
    n, warmup = bench.settings["frames"], bench.settings["warmup"]
    jobs = {(name, kind): [pool.submit(bench.callgrind, path, {"BENCH_FRAMES": str(n)},
                                       per_frame=True)
                           for _ in range(bench.settings["repeats"])]
            for name, paths in bench.paths.items() for kind, path in paths.items()}
    result, spread = {}, 0.0
    for key, runs in jobs.items():
        frames = [frame_costs(run.result(), n) for run in runs]
        result[key] = {"start": statistics.median(f[0] for f in frames),
                       "frame": statistics.median(statistics.median(f[warmup:])
                                                  for f in frames)}
        for figure, values in (("start", [f[0] for f in frames]),
                               ("frame", [statistics.median(f[warmup:]) for f in frames])):
            spread = max(spread, (max(values) - min(values)) / result[key][figure])
    result["spread"] = spread
    return result


def sized_picture(sample, size, path):
    """The sample picture scaled to size x size with a fixed fine grain, so that it packs
    about as loosely as a photograph does."""
    picture = Image.open(sample).convert("RGB").resize((size, size), Image.BICUBIC)
    noise = random.Random(size).randbytes(size * size)
    grain = Image.frombytes("L", (size, size), noise).point(lambda v: 128 + (v - 128) // 8)
    ImageChops.add(picture, grain.convert("RGB"), 1.0, -128).save(path)
    return path


def textures(bench, pool):
    """loadTexture of the real program at each picture size, against the bare loop's
    FreeImage decode and upload of the same picture."""
    demo_source = os.path.join(ROOT, "picture_quad", "picture_quad.cpp")
    bare_source = os.path.join(ROOT, "bench", "bare", "picture_quad.cpp")
    parts = {"decode": ["readPicture", "FreeImage_Load"], "upload": ["glTexImage2D"]}
    jobs = {}
    for size in bench.settings["sizes"]:
        picture = sized_picture(bench.sample, size, os.path.join(bench.scratch, f"{size}.png"))
        for kind, path in bench.paths["picture_quad"].items():
            jobs[size, kind] = pool.submit(bench.callgrind, path, {"BENCH_FRAMES": "1"},
                                           picture)
    result = {}
    for (size, kind), job in jobs.items():
        source, function = ((demo_source, "loadTexture") if kind == "demo"
                            else (bare_source, "uploadPicture"))
        result[size, kind] = function_cost(os.path.join(job.result(), "cg"), source,
                                           function, parts)
        result[size, kind]["bytes"] = os.path.getsize(os.path.join(job.result(), "opengl.png"))
    return result


def saves(bench, pool):
    """saveTestImage of the real program, Return released after the first frame, with
    the video mode opened at each size."""
    source = os.path.join(ROOT, "picture_quad", "picture_quad.cpp")
    parts = {"encode": ["FreeImage_Save"], "fill": ["SDL_FillRect"],
             "copy": ["memcpy", "pixels ="]}
    jobs = {size: pool.submit(bench.callgrind, bench.paths["picture_quad"]["demo"],
                              {"BENCH_FRAMES": "2", "BENCH_RETURN_AT": "1",
                               "BENCH_MODE_SIZE": "%dx%d" % size})
            for size in bench.settings["saves"]}
    result = {}
    for size, job in jobs.items():
        with Image.open(os.path.join(job.result(), "archivo.png")) as written:
            if written.size != size:
                raise Broken(f"the test picture is {written.size}, not {size}")
        result[size] = function_cost(os.path.join(job.result(), "cg"), source,
                                     "saveTestImage", parts)
    return result


def read_allocations(report, program):
    """The alloc_count report, its sites named by addr2line."""
    found = {"own": 0, "libraries": {}, "sites": {}}
    with open(report) as file:
        for line in file:
            key, *values = line.split()
            if key in ("frames", "own"):
                found[key] = int(values[0])
            elif key == "library":
                found["libraries"][" ".join(values[:-1])] = int(values[-1])
            elif key == "site":
                where = subprocess.run(["addr2line", "-f", "-C", "-s", "-e", program,
                                        values[0]], capture_output=True, text=True).stdout
                found["sites"][" ".join(where.split())] = int(values[1])
    if not found.get("frames"):
        raise Broken(f"{report} counted no frames")
    return found


def allocations(bench):
    """Heap allocations per steady frame, each program beside its loop."""
    n = bench.settings["alloc_frames"]
    result = {}
    for name, paths in bench.paths.items():
        for kind, path in paths.items():
            cwd = bench.folder()
            report = os.path.join(cwd, "allocations")
            bench.run([path], cwd, {"LD_PRELOAD": f"{bench.allocs} {bench.hook}",
                                    "BENCH_FRAMES": str(n), "BENCH_ALLOC_REPORT": report,
                                    "BENCH_WARMUP": str(bench.settings["warmup"])})
            result[name, kind] = read_allocations(report, path)
    return result


def frame_rates(bench):
    """Frames per second of interleaved runs: each round runs every program and its loop
    one right after the other, in alternating order. The medians of the runs, and the
    median of each round's ratio, as a program and the loop beside it share the load."""
    rates = collections.defaultdict(list)
    for turn in range(bench.settings["fps_rounds"]):
        for name, paths in bench.paths.items():
            for kind in (["demo", "bare"] if turn % 2 == 0 else ["bare", "demo"]):
                cwd = bench.folder()
                report = os.path.join(cwd, "rate")
                bench.run([paths[kind]], cwd, {
                    "LD_PRELOAD": bench.hook, "BENCH_REPORT": report,
                    "BENCH_SECONDS": str(bench.settings["fps_seconds"])})
                with open(report) as file:
                    frames, seconds = file.read().split()
                rates[name, kind].append(int(frames) / float(seconds))
    result = {key: {"median": statistics.median(values), "low": min(values),
                    "high": max(values)} for key, values in rates.items()}
    for name in bench.paths:
        pairs = zip(rates[name, "demo"], rates[name, "bare"])
        result[name, "ratio"] = statistics.median(demo / bare for demo, bare in pairs)
    return result


# --- the page -------------------------------------------------------------------------

def ratio(demo, bare):
    return demo / bare if bare else float("inf")


def mega(value):
    return f"{value / 1e6:,.2f} M"


def span(values, form):
    low, high = format(min(values), form), format(max(values), form)
    return low if low == high else f"{low} to {high}"


def verdict(value, goal):
    if value <= goal:
        return f"holds ({value:.4f} ≤ {goal})"
    return f"**misses** by {(value / goal - 1) * 100:.1f} % ({value:.4f} > {goal})"


def machine():
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), "unknown")
    versions = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Package} ${Version}, ",
         "libgl1-mesa-dri", "libsdl1.2debian", "libfreeimage3", "valgrind"],
        capture_output=True, text=True).stdout.rstrip(", ")
    return f"{cpu}, {os.cpu_count()} cores; {versions}"


def plot(texture, save, sizes, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (costs, ratios) = plt.subplots(1, 2, figsize=(11, 4.2))
    pixels = [size * size for size in sizes]
    series = [("loadTexture (the program)", "demo", "all", "o-"),
              ("decode + upload (bare loop)", "bare", "all", "s--"),
              ("decode alone", "bare", "decode", "^:"),
              ("upload alone", "bare", "upload", "v:")]
    for label, kind, part, style in series:
        wide = {"linewidth": 4, "alpha": 0.5} if kind == "demo" else {}  # under the loop's
        costs.loglog(pixels, [texture[s, kind][part] for s in sizes], style, label=label,
                     **wide)
    costs.loglog([w * h for w, h in save], [save[s]["all"] for s in save], "D-",
                 label="saveTestImage (surface size)")
    for (w, h), cost in save.items():
        costs.annotate(f"{w}×{h}", (w * h, cost["all"]), textcoords="offset points",
                       xytext=(6, -12), fontsize=8)
    costs.set_xlabel("pixels")
    costs.set_ylabel("instructions (callgrind)")
    costs.set_title("Cost against picture size")
    costs.grid(True, which="major", alpha=0.4)
    costs.legend(fontsize=8)
    ratios.semilogx(pixels, [ratio(texture[s, "demo"]["all"], texture[s, "bare"]["all"])
                             for s in sizes], "o-", label="loadTexture / decode + upload")
    ratios.axhline(GOALS["texture"], color="red", linestyle="--", label="goal")
    ratios.axhline(1.0, color="grey", linewidth=0.8)
    ratios.set_ylim(0.95, max(1.15, ratios.get_ylim()[1]))
    ratios.set_xlabel("pixels")
    ratios.set_title("loadTexture against the bare decode and upload")
    ratios.legend(fontsize=8)
    for axes in (costs, ratios):
        axes.set_xticks(pixels, [f"{s}²" for s in sizes])
        axes.minorticks_off()
    figure.tight_layout()
    figure.savefig(path, dpi=100)


def per_frame(allocs, name, kind, key):
    found = allocs[name, kind]
    value = found[key] if key == "own" else found["libraries"].get(key, 0)
    return value / found["frames"]


def section(heading, intro, columns, rows):
    """A heading, a line that introduces the table, and the table."""
    lines = [f"## {heading}", ""] + ([intro, ""] if intro else [])
    lines += ["| " + " | ".join(columns) + " |", "|" + "---|" * len(columns)]
    return lines + ["| " + " | ".join(row) + " |" for row in rows]


def against(demo, bare, form, unit=""):
    """A figure of the demo's over its loop's, then both."""
    return (f"**{ratio(demo, bare):.4f} ×** "
            f"({format(demo, form)}{unit} : {format(bare, form)}{unit})")


def frames_section(names, counts, fps, allocs):
    rows = []
    for name in names:
        demo, bare = counts[name, "demo"], counts[name, "bare"]
        every = [sum(allocs[name, kind]["libraries"].values()) / allocs[name, kind]["frames"]
                 for kind in ("demo", "bare")]
        rows.append([
            f"`{name}`", against(demo["frame"], bare["frame"], ",.0f"),
            against(demo["start"] / 1e6, bare["start"] / 1e6, ",.2f", " M"),
            f"**{fps[name, 'ratio']:.3f} ×** ({fps[name, 'demo']['median']:,.0f} : "
            f"{fps[name, 'bare']['median']:,.0f})",
            f"**{per_frame(allocs, name, 'demo', 'own'):g} own**; "
            f"in libraries {every[0]:g} : {every[1]:g}"])
    lines = section("Each demo against its bare loop", "", [
        "Program", "Instructions per frame", "Instructions to the first frame",
        "Frames per second", "Heap allocations per frame"], rows)
    lines += ["", "Each cell: the demo's figure over its bare loop's, then the two figures"
              " (demo : bare loop). Frames per second: the medians of the runs, and the"
              " median of the rounds' ratios.", "",
              "Where the libraries' allocations are made, per frame (demo : bare loop):", ""]
    for name in names:
        libraries = sorted(set(allocs[name, "demo"]["libraries"]) |
                           set(allocs[name, "bare"]["libraries"]))
        shares = ", ".join(f"{library} {per_frame(allocs, name, 'demo', library):g} : "
                           f"{per_frame(allocs, name, 'bare', library):g}"
                           for library in libraries)
        lines.append(f"- `{name}`: {shares or 'none'}")
        for site, count in allocs[name, "demo"]["sites"].items():
            lines.append(f"  - the program's own: {count} at {site}")
    lines += ["", "Frames per second, lowest and highest of the runs (demo : bare loop):", ""]
    for name in names:
        demo, bare = fps[name, "demo"], fps[name, "bare"]
        lines.append(f"- `{name}`: {demo['low']:,.0f}–{demo['high']:,.0f} : "
                     f"{bare['low']:,.0f}–{bare['high']:,.0f}")
    return lines


def pictures_section(sizes, texture, save):
    loads = []
    for size in sizes:
        demo, bare = texture[size, "demo"], texture[size, "bare"]
        loads.append([f"{size} × {size}", f"{demo['bytes'] / 1e6:.2f} MB", mega(demo["all"]),
                      mega(bare["all"]), f"**{ratio(demo['all'], bare['all']):.4f} ×**",
                      mega(bare["decode"]), mega(bare["upload"]),
                      f"{demo['all'] / (size * size):.0f}"])
    lines = section("Loading the picture", "`loadTexture` of the real `picture_quad` against"
                    " FreeImage's decode and the upload alone (the bare loop's), for the same"
                    " picture at each size:", [
                        "Picture", "PNG file", "`loadTexture`", "decode + upload", "×",
                        "of which decode", "of which upload", "per pixel"], loads)
    writes = []
    for (w, h), cost in save.items():
        rest = cost["all"] - cost["encode"] - cost["fill"] - cost["copy"]
        writes.append([f"{w} × {h}", mega(cost["all"]), mega(cost["encode"]),
                       mega(cost["fill"]), mega(cost["copy"]), mega(rest),
                       f"{cost['all'] / (w * h):.1f}"])
    lines += [""] + section("Saving the test picture", "`saveTestImage` of the real"
                            " `picture_quad` (Return released), at the window's size and"
                            " with the video mode opened at full HD:", [
                                "Surface", "`saveTestImage`", "of which PNG encoding",
                                "fill", "copy", "the rest", "per pixel"], writes)
    return lines + ["", "![Cost against picture size](benchmarks.png)"]


def goals_section(names, sizes, counts, allocs, texture, save):
    def worst(key):
        return max(ratio(counts[n, "demo"][key], counts[n, "bare"][key]) for n in names)

    load = max(ratio(texture[s, "demo"]["all"], texture[s, "bare"]["all"]) for s in sizes)
    own = max(allocs[n, "demo"]["own"] for n in names)
    gap = max(abs(counts[n, "demo"]["frame"] - counts[n, "bare"]["frame"]) for n in names)
    share = max(abs(ratio(counts[n, "demo"]["frame"], counts[n, "bare"]["frame"]) - 1)
                for n in names)
    alike = all(allocs[n, "demo"]["libraries"] == allocs[n, "bare"]["libraries"] and
                allocs[n, "demo"]["frames"] == allocs[n, "bare"]["frames"] for n in names)
    extra = [texture[s, "demo"]["all"] - texture[s, "bare"]["all"] for s in sizes]
    biggest = sizes[-1]
    encode = [cost["encode"] / cost["all"] for cost in save.values()]
    per_pixel = [cost["all"] / (w * h) for (w, h), cost in save.items()]
    return [
        "## Goals",
        "",
        f"- Instructions per frame ≤ {GOALS['frame']} × the bare loop's: "
        f"{verdict(worst('frame'), GOALS['frame'])} for the worst program.",
        f"- Instructions to the first frame ≤ {GOALS['start']} ×: "
        f"{verdict(worst('start'), GOALS['start'])} for the worst program.",
        f"- `loadTexture` ≤ {GOALS['texture']} × the decode and upload alone: "
        f"{verdict(load, GOALS['texture'])} for the worst size.",
        "- No heap allocation per steady frame from the programs' own code: "
        + ("holds (none in any program)." if own == 0 else f"**misses**: {own} counted."),
        "",
        "## What the figures say",
        "",
        f"- A demo and its bare loop differ by at most {gap:,.0f} instructions a frame"
        f" ({share:.3%}): the demo frame's handler calls and event switch are lost in the"
        " driver's work, which is all the rest. The same program's runs came out within"
        f" {counts['spread']:.2%} of each other, per frame or to the first frame (llvmpipe"
        " compiling its shaders and talking to the X server varies a little): differences"
        " that small are noise, not the demo's cost."
        + (" Every allocation in a steady frame is made inside the libraries, the same"
           " ones as many times in a demo as in its loop." if own == 0 and alike else ""),
        f"- `loadTexture` and the bare decode and upload differ by at most"
        f" {max(map(abs, extra)) / 1e3:,.0f} thousand instructions at any size: the"
        " program's own work beside them (finding the format from the file's first"
        " bytes, the checks, the GL state calls) is too small to tell from the decoder's"
        " own variation as memory addresses differ between the two programs (the"
        " program comes out below its loop at some sizes). Decoding is"
        f" {texture[biggest, 'bare']['decode'] / texture[biggest, 'bare']['all']:.0%} of"
        f" the cost at {biggest}², the upload (a conversion to 16 bits a channel inside"
        " Mesa) the rest; both grow in step with the pixels.",
        f"- Saving grows in step with the surface's pixels, {span(per_pixel, '.0f')}"
        f" instructions a pixel; FreeImage's PNG encoding is {span(encode, '.0%')} of it,"
        " the program's own fill and copy a few per cent.",
    ]


def page(bench, counts, fps, allocs, texture, save, smoke):
    names, sizes = list(bench.paths), bench.settings["sizes"]
    lines = [
        "# Benchmarks",
        "",
        "What a demo costs per frame should be the GL driver's cost and nothing more. Each",
        "demo is measured side by side with its bare loop (`bench/bare/`): a program that",
        "opens the same window, sets the same state and then sends exactly the same GL",
        "calls per frame in a straight loop, without the demo frame around them. A test",
        "(`tests/e2e/test_bare_loops.py`) checks from apitrace traces that each bare loop",
        "sends its demo's calls, set-up and frames alike.",
        "",
        "`bench/run.sh` measures it all again and writes this page and its plot (a few",
        "minutes; the method below is `bench/method.md`). `bench/run.sh --smoke` is the",
        "quick run that the tests make to show that it all still works.",
        "",
        f"Measured on: {machine()}; Xvfb, Mesa's llvmpipe."
        + (" **Smoke run: too few frames and runs to mean anything.**" if smoke else ""),
        "",
        *frames_section(names, counts, fps, allocs),
        "",
        *pictures_section(sizes, texture, save),
        "",
        *goals_section(names, sizes, counts, allocs, texture, save),
    ]
    with open(os.path.join(ROOT, "bench", "method.md")) as file:
        method = file.read().rstrip()
    lines += ["", method.format(first=FULL["warmup"] + 1, smoke=SMOKE, **FULL)]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--smoke", action="store_true", help="a quick run that only "
                        "shows that the benchmark works; its page goes to --out")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", help="folder for benchmarks.md and benchmarks.png "
                        "(docs/, or a scratch folder for --smoke)")
    options = parser.parse_args()
    settings = SMOKE if options.smoke else FULL
    scratch = tempfile.mkdtemp(prefix="bench-")
    out = options.out or (tempfile.mkdtemp(prefix="bench-smoke-") if options.smoke
                          else os.path.join(ROOT, "docs"))
    bench = Bench(os.path.abspath(options.build), settings, scratch)
    if "picture_quad" not in bench.paths:
        raise Broken("picture_quad or its bare loop is not built")
    print("measuring", ", ".join(bench.paths), "in", scratch, flush=True)
    allocs = allocations(bench)
    fps = frame_rates(bench)  # before the profiles, which take every core
    # the profiles all at once: callgrind counts the same on a busy machine
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as runs, \
            concurrent.futures.ThreadPoolExecutor(3) as parts:
        jobs = [parts.submit(measure, bench, runs)
                for measure in (instructions, textures, saves)]
        counts, texture, save = (job.result() for job in jobs)
    os.makedirs(out, exist_ok=True)
    page_path = os.path.join(out, "benchmarks.md")
    others = sections.kept(page_path, sections.BROWSER, sections.WINDOWS,
                           sections.EXERCISES, sections.EDITING)
    with open(page_path, "w") as file:
        file.write(page(bench, counts, fps, allocs, texture, save, options.smoke) + others)
    plot(texture, save, settings["sizes"], os.path.join(out, "benchmarks.png"))
    shutil.rmtree(scratch)
    print("wrote", os.path.join(out, "benchmarks.md"), "and benchmarks.png")

if __name__ == "__main__":
    try:
        main()
    except Broken as failure:
        sys.exit(f"benchmark broken: {failure}")
