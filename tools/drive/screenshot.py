# SPDX-License-Identifier: MIT
"""python3 -m drive.screenshot [--windows | --web] PROGRAM FILE: runs a built demo until
it has drawn a frame, saves what it shows as a PNG in FILE, and ends it. The demo runs on
an X server of its own; with --windows its .exe runs under Wine there; with --web its
page is served on 127.0.0.1 and shown in headless Chromium. When the demo ends first or
shows nothing in time, it says so with the demo's status and what it printed, and ends
with status 1."""

import argparse
import subprocess
import sys

from drive.display import Display
from drive.program import Program, drawn
from drive.wait import wait_until

WINDOW = 60  # seconds for the window to appear
FRAME = 20  # seconds, then, for a frame that is not black
BOUND = 120  # seconds the demo may run in all


def failed(program, what):
    """Ends the demo and says what went wrong, with its status and what it printed."""
    if program.running():
        program.kill()
    outcome = program.outcome()
    lines = [f"{program.name}: {what}"]
    for stream, text in (("stdout", outcome.stdout), ("stderr", outcome.stderr)):
        if text:
            lines += [f"--- its {stream}:", text.rstrip("\n")]
    sys.exit("\n".join(lines))


def shoot(program, path):
    """Waits for the program's window and a frame that is not black, and saves it."""
    try:
        program.window(WINDOW)
    except AssertionError:
        if not program.running():
            failed(program, f"ended with status {program.outcome().status} before its "
                            "window appeared")
        failed(program, f"its window did not appear within {WINDOW} s")

    def frame():
        if not program.running():
            failed(program, f"ended with status {program.outcome().status} before it "
                            "drew a frame")
        try:
            image = program.screenshot()
        except subprocess.CalledProcessError:  # the window went: looked at again
            return None
        return image if drawn(image) else None
    try:
        wait_until(frame, "a frame", FRAME)
    except AssertionError:
        failed(program, f"drew nothing within {FRAME} s")
    program.seen.save(path)


def desktop(name, path, windows):
    with Display(wm=False) as display:
        if windows:
            from drive.wine import WinePrefix, WineProgram
            prefix = WinePrefix()
            program = WineProgram(display, prefix, name, data=True, bound=BOUND)
        else:
            prefix = None
            program = Program(display, name, data=True, bound=BOUND)
        try:
            shoot(program, path)
            if windows:  # Wine turns SIGTERM into no close request: Escape ends it
                program.keys("Escape")
            else:  # SDL turns SIGTERM into a close request
                program.process.terminate()
            status = program.finish().status
        finally:
            program.kill()
            if prefix:
                prefix.close()
    if status != 0:
        failed(program, f"saved {path}, but ended with status {status} when asked to "
                        "close")


def page(name, path):
    from drive.browser import SITE, Browser, Server
    server, browser = Server(SITE), Browser(bound=300)
    try:
        browser.screenshot(f"{server.url}{name}.html", path, size=(1500, 1000))
    except AssertionError as error:
        sys.exit(f"{name}'s page shows no frame: {error}")
    finally:
        browser.close()
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    target = parser.add_mutually_exclusive_group()
    target.add_argument("--windows", action="store_true")
    target.add_argument("--web", action="store_true")
    parser.add_argument("program")
    parser.add_argument("file")
    arguments = parser.parse_args()
    if arguments.web:
        page(arguments.program, arguments.file)
    else:
        desktop(arguments.program, arguments.file, arguments.windows)
    print("saved", arguments.file)


if __name__ == "__main__":
    main()
