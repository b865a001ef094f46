# SPDX-License-Identifier: MIT
"""A demo started on a display, as a user starts it: its window, real keys and mouse
through the X server, its frames, pixels, streams, exit status and memory."""

import io
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
from dataclasses import dataclass

from PIL import Image

from drive import ROOT
from drive.demos import DEMOS
from drive.trace import BACKTRACED
from drive.wait import BOUND, wait_until

# the build's programs, and beside them in lib/ what the driver preloads into them
BIN = os.path.abspath(os.environ.get("DEMO_BIN", os.path.join(ROOT, "build", "bin")))
LIB = os.path.join(BIN, "..", "lib")
SWAP_COUNTER = os.path.join(LIB, "swap_counter.so")
INTERPOSER = os.path.join(LIB, "video_mode_interposer.so")
WINDOW_SIZE = (640, 480)  # every demo's window, which common/ opens
LIFETIME = 300  # seconds a demo may run before it is killed, on a slow, busy machine too
JUDGED = 10  # frames a state is looked for before it is judged not to come
SETTLE = 3  # seconds, as well, for what the window manager and the X server do meanwhile


@dataclass
class Outcome:
    status: int
    stdout: str
    stderr: str


def drawn(image):
    """Whether a frame has arrived: a new window is black, and every demo draws something
    else."""
    return image.getbbox() is not None


class Swaps:
    """The count of a program's buffer swaps, which preload/swap_counter.cpp keeps in a
    file, and the swap after which it holds the program still (0: none)."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "swaps")
        with open(self.path, "wb") as file:  # made before the program maps it
            file.write(bytes(16))

    def __call__(self):
        try:
            with open(self.path, "rb") as file:
                data = file.read(8)
        except FileNotFoundError:  # the run is over
            return 0
        return struct.unpack("=Q", data)[0] if len(data) == 8 else 0

    def held(self):
        """The swap after which the program is to be held; 0 for none."""
        try:
            with open(self.path, "rb") as file:
                data = file.read(16)
        except FileNotFoundError:
            return 0
        return struct.unpack("=Q", data[8:])[0] if len(data) == 16 else 0

    def hold(self, count):
        """Holds the program in the swap that makes `count` swaps, until moved on."""
        with open(self.path, "r+b") as file:
            file.seek(8)
            file.write(struct.pack("=Q", count))


class Watched:
    """What every backend's run of a demo shares: looking at it frame by frame. A
    backend gives swaps() (the frames drawn so far), reach(count), window() and
    screenshot(root)."""

    def wait_for(self, condition, what, frames=JUDGED, settle=SETTLE):
        """Looks after each new frame until condition() holds, and returns what it
        returned. It is judged not to come once `frames` frames have been drawn since
        the first look, `settle` seconds have passed and it has been looked for three
        times: a program that ignores what it was sent fails in seconds, a slow one is
        given its frames."""
        self.reach(self.swaps() + 1)
        first, since, looks = self.swaps(), time.monotonic(), 0
        while True:
            result = condition()
            if result:
                return result
            looks += 1
            drawn_since = self.swaps() - first
            if looks >= 3 and drawn_since >= frames and time.monotonic() - since >= settle:
                raise AssertionError(f"{self.name} did not show {what} in {drawn_since} "
                                     f"frames, {time.monotonic() - since:.1f} s")
            self.reach(self.swaps() + 1)

    def wait_for_picture(self, matches, what, root=False, frames=JUDGED, settle=SETTLE):
        """Looks at the window (or the screen) after each new frame until matches(image)
        holds, and returns that image; judged as wait_for judges."""
        if not root:
            self.window()

        def shown():
            image = self.screenshot(root)
            return image if matches(image) else None
        return self.wait_for(shown, what, frames, settle)


class Program(Watched):
    """One run of a demo, bounded in time and killed with SIGKILL past the bound: SDL
    turns SIGTERM into a close request, which a hung program would never act on. It runs
    in cwd (a folder of its own unless given), with the demo's data files copied there
    first when data is true. What it printed and the last picture looked at stay for a
    failing test to keep. `command` starts it in place of the build's program: a shell's
    command line, say; `wrapper` before it: valgrind, say. `bin` names another build's
    bin/ (with lib/ beside it) to run and read from. With `stopped_at` it is held still
    on that frame from its start (see stop_at). A variable of `env` set to None is
    unset for the run."""

    bin = BIN  # where the build's programs and the data they read are
    full_screen_in_corner = False  # see WineProgram

    def __init__(self, display, name, cwd=None, env=None, data=False, trace=None,
                 preload=None, wrapper=(), bound=LIFETIME, command=None, bin=None,
                 stopped_at=0):
        self.display, self.name, self.bound = display, name, bound
        if bin:
            self.bin = bin
        self.stopped_at = stopped_at
        self.cwd = cwd or tempfile.mkdtemp(prefix=name + "-")
        self.own = tempfile.mkdtemp(prefix=name + "-run-")  # the driver's files of the run
        self.window_id = None
        self.seen = None  # the last picture looked at
        if data:
            self.copy_data()
        command, environment, out, err = self.prepare(env or {}, trace, preload, wrapper,
                                                      command)
        # a group of its own, so that a kill reaches a demo started by a wrapper too
        self.process = subprocess.Popen(command, cwd=self.cwd, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                        start_new_session=True)
        self.started = time.monotonic()

    def copy_data(self):
        """Copies the demo's data files from beside its program into its folder, unless
        the folder has them already."""
        demo = DEMOS.get(self.name)
        for data in demo.data if demo else ():
            if not os.path.exists(os.path.join(self.cwd, data)):
                shutil.copy(os.path.join(self.bin, data), self.cwd)

    def prepare(self, env, trace, preload, wrapper, command):
        """The command line, environment and output streams of the run."""
        self.swaps = Swaps(self.own)
        self.swaps.hold(self.stopped_at)
        environment = dict(self.display.env, SWAP_COUNT=self.swaps.path, **env)
        for name in [name for name, value in env.items() if value is None]:
            del environment[name]  # unset for the run
        counter = os.path.join(self.bin, "..", "lib", os.path.basename(SWAP_COUNTER))
        # DEMO_PRELOAD: what the test environment loads into every demo
        preloads = [path for path in (preload, counter, os.environ.get("DEMO_PRELOAD"))
                    if path]
        environment["LD_PRELOAD"] = ":".join(preloads)
        command = [*wrapper, *(command or [os.path.join(self.bin, self.name)])]
        if trace:
            command = ["apitrace", "trace", "--output", trace, *command]
            environment["APITRACE_BACKTRACE"] = BACKTRACED  # who made each call
        self.out = tempfile.TemporaryFile(mode="w+")
        self.err = tempfile.TemporaryFile(mode="w+")
        return command, environment, self.out, self.err

    def running(self):
        return self.process.poll() is None

    def left(self):
        """Seconds left before the program's bound."""
        return max(0.0, self.started + self.bound - time.monotonic())

    def resident_kb(self):
        """The program's resident memory (VmRSS), in KiB."""
        kib = resident_kib(self.process.pid)
        assert kib, f"{self.name} has no resident memory: it has ended"
        return kib

    def window(self, bound=None):
        """Waits until the program's window is mapped at its size (for `bound` seconds,
        or as long as the program may run) and gives it the keyboard focus, through the
        window manager where there is one."""
        if self.window_id is None:
            def mapped():  # Wine maps a window of one pixel before it is the mode's size
                assert self.running(), f"{self.name} ended: {self.finish()}"
                found = self.display.run("xdotool", "search", "--onlyvisible", "--class",
                                         self.name, check=False).stdout.split()
                return next((window for window in found
                             if self.display.size(window) == WINDOW_SIZE), None)
            found = wait_until(mapped, f"the window of {self.name}", bound or self.left(),
                               every=self.nudge)
            focus = "windowactivate" if self.display.wm else "windowfocus"
            self.display.run("xdotool", focus, "--sync", found)
            self.window_id = found
        return self.window_id

    def nudge(self):
        """Called about once a second while the window is awaited: wakes the window
        manager."""
        self.display.nudge()

    def reach(self, count):
        """Waits until the program has swapped `count` frames in all."""
        held = self.swaps.held()
        assert not held or count <= held, (
            f"{self.name} is held still on frame {held}: frame {count} cannot come")

        def reached():
            assert self.running(), f"{self.name} ended: {self.finish()}"
            return self.swaps() >= count
        wait_until(reached, f"frame {count} of {self.name}", self.left())

    def stop_at(self, frame):
        """Lets the program draw until it has swapped `frame` frames in all, and holds it
        still there, its picture on the screen, until it is let go on; one already past
        that frame, and not held there, is held at its next one. Returns the frame."""
        now, held = self.swaps(), self.swaps.held()
        if frame < now or (frame == now and held != now):
            frame = now + 1
        self.swaps.hold(frame)
        self.reach(frame)
        return frame

    def go_on(self):
        """Lets a program held by stop_at draw freely again."""
        self.swaps.hold(0)

    def hold_key(self, name, frames):
        """Holds a key down for `frames` frames, the program held still meanwhile: the
        key goes down while it stands on a frame and up again once it has drawn that many
        more; it is left held still after them."""
        start = self.stop_at(max(self.swaps(), 1))
        self.keys(name, action="keydown")
        self.stop_at(start + frames)
        self.keys(name, action="keyup")

    def screenshot(self, root=False):
        """The window's pixels (or the whole screen's) as an RGB image."""
        target = "root" if root else self.window()
        png = subprocess.run(["import", "-window", target, "png:-"], env=self.display.env,
                             capture_output=True, timeout=BOUND, check=True).stdout
        self.seen = Image.open(io.BytesIO(png)).convert("RGB")
        return self.seen

    def keys(self, *names, action="key"):
        """Real key presses through the X server (XTEST) into the focused window."""
        self.window()
        self.display.run("xdotool", action, *names)

    def close_window(self):
        """Asks the window manager to close the window, as its close button does."""
        self.display.run("wmctrl", "-i", "-c", self.window())

    def finish(self):
        """Waits for the program to end by itself; kills it past its bound."""
        try:
            self.process.wait(timeout=self.left())
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"{self.name} did not end within {self.bound:.0f} s "
                                 "and was killed")
        shutil.rmtree(self.own, ignore_errors=True)
        return self.outcome()

    def outcome(self):
        """The status (None while running) and what the program has printed so far."""
        self.out.seek(0)
        self.err.seek(0)
        return Outcome(self.process.poll(), self.out.read(), self.err.read())

    def kill(self):
        try:  # the group may outlive its leader
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        shutil.rmtree(self.own, ignore_errors=True)


def finish_in_memory(program, ceiling=1024):
    """Waits for a program started without a wrapper to end by itself, as Program.finish
    does, and returns its outcome and its peak resident memory in MiB, as the kernel
    counts it over the program's whole life (wait4's ru_maxrss). A program whose resident
    memory passes `ceiling` MiB meanwhile is killed, so that a greedy one cannot fill the
    machine: it has failed in any case."""
    process = program.process

    def reaped():  # the program's peak in KiB once it has ended; Popen is told its status
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            process.returncode = os.waitstatus_to_exitcode(status)
            return usage.ru_maxrss
        if resident_kib(process.pid) > ceiling * 1024:
            os.kill(process.pid, signal.SIGKILL)
        return None
    try:
        peak = wait_until(reaped, f"{program.name} to end", program.left(), poll=0.01)
    except AssertionError:
        peak = None  # past the program's bound, where finish kills it and says so
    outcome = program.finish()
    assert peak is not None, f"{program.name} ended past its bound, unmeasured"
    return outcome, peak / 1024


def resident_kib(pid):
    """A running process's VmRSS; 0 once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0
