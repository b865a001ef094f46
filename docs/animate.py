#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""animate.py [FOLDER]: makes docs/picture_quad_zoom.gif (picture_quad's picture grown
with Up held, then shrunk through nothing until it turns over with Down held) and
docs/tinted_shapes_switch.gif (tinted_shapes switched to the full screen and back with
F11) from real frames of the built demos, on an Xvfb server of its own with Mesa's
software renderer and openbox. FOLDER, when given, keeps the frames captured. Every wait
is bounded; when something goes wrong it says what, and ends with status 1. The demo and
the servers are always stopped."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from drive.display import Display  # noqa: E402
from drive.program import BIN, SWAP_COUNTER, Program, drawn  # noqa: E402
from drive.wait import BOUND, wait_until  # noqa: E402

LIMIT = 1 << 20  # bytes a GIF may take
PACE = 0.08  # seconds between pictures, and between a GIF's frames
STEP = 4  # picture_quad's frames between two pictures: 0.04 of zoom
# (width, colours) of a GIF, tried in turn until it fits in LIMIT
SIZES = {"picture_quad": [(480, 256), (400, 128), (320, 64)],
         "tinted_shapes": [(512, 256), (400, 64), (320, 32)]}
WHITE, BLACK, CYAN = (255, 255, 255), (0, 0, 0), (0, 255, 255)
SQUARE = (465, 240)  # tinted_shapes' cyan square, in its window


def tinted_shapes_drawn(screen, origin):
    """Whether the screen shows tinted_shapes' cyan square with the window at origin."""
    return screen.getpixel((origin[0] + SQUARE[0], origin[1] + SQUARE[1])) == CYAN


def capture(program, folder, root=False):
    """Saves the window (or the whole screen) as the folder's next picture."""
    program.screenshot(root).save(os.path.join(folder, f"{len(os.listdir(folder)):04}.png"))
    return program.seen


def zoom(program, folder):
    """picture_quad runs hundreds of frames a second here: it is stopped while each
    picture is taken, STEP frames after the last, so that the zoom moves in even steps."""
    pid = program.process.pid

    def stopped():
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "T"

    def advance():
        target = program.swaps() + STEP

        def reached():
            assert program.running(), f"picture_quad ended: {program.finish()}"
            return program.swaps() >= target
        wait_until(reached, "a frame", poll=0.0005)
        os.kill(pid, signal.SIGSTOP)
        wait_until(stopped, "picture_quad to stop", poll=0.0005)
        capture(program, folder)
        os.kill(pid, signal.SIGCONT)

    program.wait_for_picture(drawn, "a frame")
    advance()
    for key, frames in (("Up", 100), ("Down", 300)):  # the scale: 1 to 2, then to -1
        program.keys(key, action="keydown")
        for _ in range(frames // STEP):
            advance()
        program.keys(key, action="keyup")
    advance()


def window_shown(program, screen):
    """The scene in the program's window, on the white of the desktop."""
    info = program.display.run("xwininfo", "-id", program.window()).stdout
    x, y = (int(re.search(rf"Absolute upper-left {axis}: +(-?\d+)", info).group(1))
            for axis in "XY")
    return screen.getpixel((0, 0)) == WHITE and tinted_shapes_drawn(screen, (x, y))


def full_screen_shown(screen):
    """The scene unscaled in the middle of a black screen, as the classic SDL 1.2 shows
    it."""
    middle = ((screen.width - 640) // 2, (screen.height - 480) // 2)
    return screen.getpixel((0, 0)) == BLACK and tinted_shapes_drawn(screen, middle)


def switch(program, folder):
    """The screen at a steady pace: the window, then F11's full screen as soon as it
    shows and for a while, then the window again."""
    program.wait_for_picture(lambda screen: window_shown(program, screen), "its window",
                             root=True)
    start, shots = time.monotonic(), 0

    def shoot():
        nonlocal shots
        time.sleep(max(0.0, start + shots * PACE - time.monotonic()))
        shots += 1
        return capture(program, folder, root=True)

    for _ in range(12):
        shoot()
    for shown in (full_screen_shown, lambda screen: window_shown(program, screen)):
        program.keys("F11")
        for _ in range(int(BOUND / PACE)):
            if shown(shoot()):
                break
        else:
            raise AssertionError("tinted_shapes did not switch within "
                                 f"{BOUND} s after F11")
        for _ in range(15):
            shoot()


def convert(*arguments):
    done = subprocess.run(["convert", *arguments], capture_output=True, text=True,
                          timeout=BOUND)
    if done.returncode != 0:
        raise AssertionError(f"convert failed with status {done.returncode}: {done.stderr}")


def assemble(pictures, gif, sizes, pace=PACE):
    """Writes the pictures as a looping GIF, `pace` seconds apart, with one palette for
    all of them made from a dozen of them, the first and last held longer; at the first
    size whose GIF fits in LIMIT."""
    palette = gif + ".palette.png"
    for width, colours in sizes:
        resize = ["-resize", f"{width}x"]
        convert(*pictures[::len(pictures) // 12 + 1], *resize, "-append", "+dither",
                "-colors", str(colours), "-unique-colors", palette)
        frames = ["-delay", "100", pictures[0], "-delay", str(round(pace * 100)),
                  *pictures[1:-1], "-delay", "200", pictures[-1]]
        convert(*frames, *resize, "+dither", "-remap", palette, "-loop", "0", "-layers",
                "Optimize", gif)
        if os.path.getsize(gif) <= LIMIT:
            return
    raise AssertionError(f"{os.path.basename(gif)} takes more than {LIMIT} bytes "
                         "even at its smallest")


def make(name, record, work, keep):
    folder = os.path.join(work, name)
    os.mkdir(folder)
    display, program = Display("-r", "-wr"), None  # no key repeat, a white desktop
    try:
        program = Program(display, name, cwd=work, data=True)
        record(program, folder)
        program.keys("Escape")
        outcome = program.finish()
        if outcome.status != 0:
            raise AssertionError(f"{name} ended with status {outcome.status}: "
                                 f"{outcome.stdout}{outcome.stderr}")
    finally:
        if program:
            program.kill()
        display.close()
    if keep:
        shutil.copytree(folder, os.path.join(keep, name), dirs_exist_ok=True)
    pictures = sorted(os.path.join(folder, file) for file in os.listdir(folder))
    gif = os.path.join(work, name + ".gif")
    assemble(pictures, gif, SIZES[name])
    return gif


def main():
    def end(number, _):
        raise SystemExit(128 + number)  # the demo and the servers are stopped on the way
    for number in (signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, end)
    keep = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
    for path in ("picture_quad", "tinted_shapes", SWAP_COUNTER):
        if not os.path.exists(os.path.join(BIN, path)):
            sys.exit(f"{sys.argv[0]}: {path} is not built; ./setup.sh --tests builds it")
    with tempfile.TemporaryDirectory() as work:
        try:
            made = [make("picture_quad", zoom, work, keep),
                    make("tinted_shapes", switch, work, keep)]
        except (AssertionError, OSError, subprocess.SubprocessError) as error:
            sys.exit(f"{sys.argv[0]}: {error}")
        for gif, name in zip(made, ("picture_quad_zoom.gif", "tinted_shapes_switch.gif")):
            shutil.move(gif, os.path.join(ROOT, "docs", name))
            print(f"made docs/{name}: {os.path.getsize(os.path.join(ROOT, 'docs', name))} "
                  "bytes")


if __name__ == "__main__":
    main()
