"""A desktop demo's frame, recorded beneath it: the program runs on an X server of its
own with the frame recorder's interposer preloaded, which writes the frame's report; the
keys are given to the program's event queue at the frames named."""

import json
import os
import re
import tempfile

from drive.display import Display
from drive.program import LIB, Program
from drive.wait import wait_until

RECORDER = os.path.join(LIB, "frame_recorder.so")
KEY = re.compile(r"^([A-Za-z0-9_]+)@(\d+)(?:-(\d+))?$")


def key_events(keys):
    """The interposer's list of key events for keys written "KEY@N" (pressed and released
    in frame N) or "KEY@N-M" (pressed in frame N, released in frame M + 1: held for
    frames N to M). A key that cannot be read raises ValueError."""
    events = []
    for key in keys:
        match = KEY.match(key)
        if not match:
            raise ValueError(f"{key}: not KEY@FRAME or KEY@FIRST-LAST")
        name, first = match.group(1), int(match.group(2))
        last = int(match.group(3)) if match.group(3) else None
        if first < 1 or (last is not None and last < first):
            raise ValueError(f"{key}: the frames count from 1, the last after the first")
        events += [f"{first}:down:{name}", f"{first if last is None else last + 1}:up:{name}"]
    return ",".join(events)


def record(name, frame=2, keys=(), display=None, cwd=None, env=None, bound=120):
    """The report (a dict, as the page's window.demo.inspect() gives it) of frame `frame`
    of the demo `name`, run on `display` (an X server of its own unless given) in cwd
    (with its data files unless cwd has them), with the keys of key_events(keys); the
    program is asked to close once the frame is recorded. AssertionError if the program
    ends first."""
    own = display is None
    display = display or Display(wm=False)
    folder = tempfile.mkdtemp(prefix=f"{name}-inspect-")
    path = os.path.join(folder, "report.json")
    environment = {"DEMO_INSPECT_FRAME": str(frame), "DEMO_INSPECT_REPORT": path,
                   "DEMO_INSPECT_KEYS": key_events(keys), **(env or {})}
    program = Program(display, name, cwd=cwd or folder, data=True, preload=RECORDER,
                      env=environment, bound=bound)
    try:
        def written():
            assert program.running(), (f"{name} ended before frame {frame}: "
                                       f"{program.finish()}")
            return os.path.exists(path)
        wait_until(written, f"frame {frame} of {name}", bound)
        with open(path, encoding="utf-8") as file:
            report = json.load(file)
        program.process.terminate()  # SDL's close request
        program.finish()
        return report
    finally:
        program.kill()
        for leftover in os.listdir(folder):
            os.unlink(os.path.join(folder, leftover))
        os.rmdir(folder)
        if own:
            display.close()
