"""Runs the demos as a user meets them: a real X server, a real window manager, real
keys, real pixels, real exit statuses and streams, and GL call traces."""

import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass

from PIL import Image

BIN = os.environ.get("DEMO_BIN", os.path.join(os.path.dirname(__file__), "../../build/bin"))
BOUND = 60  # seconds any one program, server or helper may run before it is killed


def wait_until(condition, what, bound=BOUND, poll=0.02):
    """Polls condition() until it returns something true, which is returned."""
    deadline = time.monotonic() + bound
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(poll)


class Display:
    """An Xvfb server of its own, with openbox managing its windows unless wm=False."""

    def __init__(self, *xvfb_args, size="1024x768x24", wm=True):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
             "-screen", "0", size, *xvfb_args],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as ready:  # Xvfb writes its number once it accepts clients
            number = ready.readline().strip()
        assert number, "Xvfb did not start"
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.wm = None
        if wm:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: self.run("wmctrl", "-m", check=False).returncode == 0,
                       "openbox")

    def run(self, *args, check=True):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=BOUND, check=check)

    def close(self):
        for process in (self.wm, self.server):
            if process:
                process.kill()
                process.wait()


@dataclass
class Outcome:
    status: int
    stdout: str
    stderr: str


class Program:
    """One run of a demo, bounded in time and killed with SIGKILL past the bound: SDL
    turns SIGTERM into a close request, which a hung program would never act on."""

    def __init__(self, display, name, cwd=None, env=None, trace=None, preload=None,
                 wrapper=()):
        self.display, self.name = display, name
        self.cwd = cwd or tempfile.mkdtemp(prefix=name + "-")
        environment = dict(display.env, **(env or {}))
        if preload:
            environment["LD_PRELOAD"] = preload
        command = [*wrapper, os.path.join(os.path.abspath(BIN), name)]
        if trace:
            command = ["apitrace", "trace", "--output", trace, *command]
        self.out = tempfile.TemporaryFile(mode="w+")
        self.err = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(command, cwd=self.cwd, env=environment,
                                        stdout=self.out, stderr=self.err)
        self.started = time.monotonic()
        self.window_id = None

    def running(self):
        return self.process.poll() is None

    def window(self):
        """Waits until the program's window is mapped and has the keyboard focus."""
        if self.window_id is None:
            def mapped():
                assert self.running(), f"{self.name} ended: {self.finish()}"
                found = self.display.run("xdotool", "search", "--onlyvisible", "--class",
                                         self.name, check=False).stdout.split()
                return found[0] if found else None
            self.window_id = wait_until(mapped, f"the window of {self.name}")
            self.display.run("xdotool", "windowactivate", "--sync", self.window_id)
        return self.window_id

    def screenshot(self, root=False):
        """The window's pixels (or the whole screen's) as an RGB image."""
        target = "root" if root else self.window()
        png = subprocess.run(["import", "-window", target, "png:-"], env=self.display.env,
                             capture_output=True, timeout=BOUND, check=True).stdout
        path = tempfile.mktemp(suffix=".png")
        with open(path, "wb") as file:
            file.write(png)
        image = Image.open(path).convert("RGB")
        os.unlink(path)
        return image

    def wait_for_picture(self, matches, what, root=False):
        """Waits for a frame whose screenshot satisfies matches(image); returns it."""
        def shown():
            assert self.running(), f"{self.name} ended: {self.finish()}"
            image = self.screenshot(root)
            return image if matches(image) else None
        return wait_until(shown, what)

    def keys(self, *names, action="key"):
        """Real key presses through the X server (XTEST) into the focused window."""
        self.window()
        self.display.run("xdotool", action, *names)

    def close_window(self):
        """Asks the window manager to close the window, as its close button does."""
        self.display.run("wmctrl", "-i", "-c", self.window())

    def finish(self, bound=BOUND):
        """Waits for the program to end by itself; kills it past the bound."""
        try:
            self.process.wait(timeout=max(0.0, self.started + bound - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"{self.name} did not end and was killed")
        self.out.seek(0)
        self.err.seek(0)
        return Outcome(self.process.returncode, self.out.read(), self.err.read())

    def kill(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()


# --- pixels -------------------------------------------------------------------------

WIDTH, HEIGHT = 640, 480
NEAR = 0.10000000149011612  # the single-precision 0.1, widened


def project(x, y, z, width=WIDTH, height=HEIGHT, fovy=45.0):
    """Window pixel (column, row from the top) of an eye-space point."""
    f = 1.0 / math.tan(math.radians(fovy) / 2)
    aspect = width / height
    ndc_x, ndc_y = f / aspect * x / -z, f * y / -z
    return (ndc_x + 1) / 2 * width, (1 - ndc_y) / 2 * height


def inset(points, pixels):
    """The polygon shrunk towards its centroid by about `pixels` on every side."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    result = []
    for x, y in points:
        d = math.hypot(x - cx, y - cy)
        result.append((x + (cx - x) * pixels * 2 / d, y + (cy - y) * pixels * 2 / d))
    return result


def close_to(actual, expected, tolerance=1):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def pixel(image, point):
    return image.getpixel((int(round(point[0])), int(round(point[1]))))


# --- the shapes ---------------------------------------------------------------------

# white_shapes and tinted_shapes put a triangle and a square at the same places
TRIANGLE = [project(-1.5, 1, -6), project(-2.5, -1, -6), project(-0.5, -1, -6)]
SQUARE = [project(0.5, 1, -6), project(2.5, 1, -6), project(2.5, -1, -6),
          project(0.5, -1, -6)]
CYAN = (0, 255, 255)


def centre(points):
    return tuple(sum(coordinates) / len(points) for coordinates in zip(*points))


def tinted_shapes_drawn(image, origin=(0, 0)):
    """A quick look for a frame of tinted_shapes with the window's top-left corner at
    origin: black between the shapes, the square cyan, an even blend at the triangle's
    centre."""
    def at(point):
        return pixel(image, (origin[0] + point[0], origin[1] + point[1]))
    return (at((WIDTH / 2, HEIGHT / 2)) == (0, 0, 0) and at(centre(SQUARE)) == CYAN
            and close_to(at(centre(TRIANGLE)), (255 / 3,) * 3, 2))


# --- GL call traces -----------------------------------------------------------------

def gl_calls(trace):
    """The calls of an apitrace trace, one string each without its number; calls that
    apitrace adds itself ("// fake") and glX set-up calls are left out."""
    dump = subprocess.run(["apitrace", "dump", "--color=never", trace], capture_output=True,
                          text=True, timeout=BOUND, check=True).stdout
    calls = []
    for line in dump.splitlines():
        match = re.match(r"^\d+ (gl\w+\(.*)$", line)
        if match and not line.endswith("// fake"):
            calls.append(match.group(1))
    return calls


def frames(calls):
    """The calls before the first swap, and each later run of calls ending in a swap;
    the calls after the last swap come last."""
    runs, current = [], []
    for call in calls:
        current.append(call)
        if call.startswith("glXSwapBuffers"):
            runs.append(current)
            current = []
    return runs, current


# the calls of initScene in the 640 x 480 window
INIT_SCENE = [
    "glClearColor(red = 0, green = 0, blue = 0, alpha = 1)",
    "glClearDepth(depth = 1)",
    "glEnable(cap = GL_DEPTH_TEST)",
    "glDepthFunc(func = GL_LEQUAL)",
    "glMatrixMode(mode = GL_PROJECTION)",
    "glLoadIdentity()",
    # gluPerspective(45, 4/3, 0.1f, 100): the near plane is the float 0.1 widened
    "glMultMatrixd(m = {1.810660171779821, 0, 0, 0, 0, 2.414213562373095, 0, 0, "
    "0, 0, -1.002002002031864, -1, 0, 0, -0.2002002031864019, 0})",
    "glMatrixMode(mode = GL_MODELVIEW)",
    "glLoadIdentity()",
]


def strip_swap(frame):
    return [call for call in frame if not call.startswith("glXSwapBuffers")]


def have(*commands):
    return all(shutil.which(command) for command in commands)
