# SPDX-License-Identifier: MIT
"""A desktop demo's frame, recorded beneath it: the program runs on an X server of its
own with the frame recorder's interposer preloaded, which writes the frame's report; the
keys are given to the program's event queue at the frames named."""

import json
import os
import re
import shutil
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


def environment(path, frame=2, keys=()):
    """What the interposer is told to record frame `frame` into the file at path, with
    the keys of key_events(keys)."""
    return {"DEMO_PROBE_FRAME": str(frame), "DEMO_PROBE_REPORT": path,
            "DEMO_PROBE_KEYS": key_events(keys)}


def report_of(program, path, frame):
    """The report the interposer writes into path once the running program has ended
    frame `frame`, as a dict. AssertionError if the program ends first."""
    def written():
        assert program.running(), (f"{program.name} ended before frame {frame}: "
                                   f"{program.finish()}")
        return os.path.exists(path)
    wait_until(written, f"frame {frame} of {program.name}", program.left())
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def record(name, frame=2, keys=(), bound=120):
    """The report (a dict, as the page's window.demo.probe() gives it) of frame `frame`
    of the demo `name`, run on an X server of its own in a folder of its own with its
    data files, with the keys of key_events(keys); the program is asked to close once
    the frame is recorded. AssertionError if the program ends first."""
    folder = tempfile.mkdtemp(prefix=f"{name}-probe-")
    path = os.path.join(folder, "report.json")
    with Display(wm=False) as display:
        program = Program(display, name, cwd=folder, data=True, preload=RECORDER,
                          env=environment(path, frame, keys), bound=bound)
        try:
            report = report_of(program, path, frame)
            program.process.terminate()  # SDL's close request
            program.finish()
            return report
        finally:
            program.kill()
            shutil.rmtree(folder, ignore_errors=True)
