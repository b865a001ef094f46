# SPDX-License-Identifier: MIT
"""An X server of its own for the programs: Xvfb, with openbox managing its windows."""

import os
import select
import subprocess

from drive.wait import BOUND, wait_until

READY = 20  # seconds for a new X server and its window manager to take a first window


class Display:
    """An Xvfb server of its own, with openbox managing its windows unless wm=False.

    openbox 3.6 can leave a window's map request in its own queue until another event
    reaches it, and SDL 1.2 waits in SDL_SetVideoMode until the window is mapped. So the
    window manager must take a probe window before any demo starts, and while a demo's
    window is awaited, a property of the root window changes every second to wake it."""

    def __init__(self, *xvfb_args, size="1024x768x24", wm=True):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
             "-screen", "0", size, *xvfb_args],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.wm = None
        with os.fdopen(read_end) as ready:  # Xvfb writes its number once it accepts clients
            written = select.select([ready], [], [], READY)[0]
            number = ready.readline().strip() if written else ""
        if not number:
            self.close()
            raise AssertionError(f"Xvfb did not take clients within {READY} s")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.nudges = 0
        if wm:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.take_probe_window()
            except AssertionError:
                self.close()
                raise

    @classmethod
    def existing(cls, name):
        """An X server that is already there, the learner's own, say: nothing is
        started on it, nor stopped."""
        display = cls.__new__(cls)
        display.server, display.wm, display.name, display.nudges = None, None, name, 0
        display.env = dict(os.environ, DISPLAY=name)
        display.env.pop("SDL_VIDEODRIVER", None)
        return display

    def run(self, *args, check=True, bound=BOUND):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=bound, check=check)

    def size(self, window):
        """A window's width and height; None once it has gone."""
        shell = self.run("xdotool", "getwindowgeometry", "--shell", window, check=False)
        values = dict(line.split("=", 1) for line in shell.stdout.split() if "=" in line)
        if "WIDTH" not in values:
            return None
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def nudge(self):
        """Changes a property of the root window: an event that wakes the window
        manager, and nothing else."""
        self.nudges += 1
        self.run("xprop", "-root", "-f", "_DEMO_NUDGE", "32c", "-set", "_DEMO_NUDGE",
                 str(self.nudges))

    def take_probe_window(self):
        """Waits for openbox to answer, then for it to manage a window of its own."""
        wait_until(lambda: self.run("wmctrl", "-m", check=False).returncode == 0,
                   f"openbox to start on {self.name}", READY)
        probe = subprocess.Popen(["xmessage", "-name", "demo_probe", "probe"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: "probe" in self.run("wmctrl", "-l", check=False).stdout,
                       f"openbox to manage a probe window on {self.name}", READY,
                       every=self.nudge)
        finally:
            probe.kill()
            probe.wait()

    def close(self):
        for process in (self.wm, self.server):
            if process:
                process.kill()
                process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
