"""Runs the demos as a user meets them: a real X server, a real window manager, real
keys, real pixels, real exit statuses and streams, and GL call traces."""

import getpass
import glob
import io
import math
import os
import pickle
import re
import struct
import shutil
import select
import signal
import string
import subprocess
import tempfile
import time
import zipfile
from dataclasses import dataclass

from PIL import Image

BIN = os.environ.get("DEMO_BIN", os.path.join(os.path.dirname(__file__), "../../build/bin"))
BOUND = 60  # seconds any one server or helper command may take before it is killed
LIFETIME = 300  # seconds a demo may run before it is killed, on a slow, busy machine too
READY = 20  # seconds for a new X server and its window manager to take a first window
JUDGED = 10  # frames a picture is looked at before it is judged wrong
SETTLE = 3  # seconds, as well, for what the window manager and the X server do meanwhile


def wait_until(condition, what, bound=BOUND, poll=0.02, every=None):
    """Polls condition() until it returns something true, which is returned; calls
    every() about once a second meanwhile, when given."""
    start = time.monotonic()
    nudged = start
    while True:
        result = condition()
        if result:
            return result
        now = time.monotonic()
        if now - start > bound:
            raise AssertionError(f"timed out after {bound:.0f} s waiting for {what}")
        if every and now - nudged >= 1:
            every()
            nudged = now
        time.sleep(poll)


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
        with os.fdopen(read_end) as ready:  # Xvfb writes its number once it accepts clients
            written = select.select([ready], [], [], READY)[0]
            number = ready.readline().strip() if written else ""
        if not number:
            self.close()
            raise AssertionError(f"Xvfb did not take clients within {READY} s")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.wm, self.nudges = None, 0
        if wm:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.take_probe_window()
            except AssertionError:
                self.close()
                raise

    def run(self, *args, check=True, bound=BOUND):
        return subprocess.run(args, env=self.env, capture_output=True, text=True,
                              timeout=bound, check=check)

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


@dataclass
class Outcome:
    status: int
    stdout: str
    stderr: str


class Swaps:
    """The count of a program's buffer swaps, which tests/swap_counter.cpp, preloaded
    into every demo, keeps in a file."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "swaps")

    def __call__(self):
        try:
            with open(self.path, "rb") as file:
                data = file.read(8)
        except FileNotFoundError:
            return 0
        return struct.unpack("=Q", data)[0] if len(data) == 8 else 0


class Watched:
    """What every backend's run of a demo shares: looking at its pictures frame by frame.
    A backend gives swaps() (the frames drawn so far), reach(count), window() and
    screenshot(root)."""

    def wait_for_picture(self, matches, what, root=False, frames=JUDGED, settle=SETTLE):
        """Looks at the window (or the screen) after each new frame until matches(image)
        holds, and returns that image. The picture is judged wrong once `frames` frames
        have been drawn since the first look, `settle` seconds have passed and it has
        been looked at three times, without a match."""
        if not root:
            self.window()
        self.reach(self.swaps() + 1)
        first, since, looks = self.swaps(), time.monotonic(), 0
        while True:
            image = self.screenshot(root)
            if matches(image):
                return image
            looks += 1
            drawn_since = self.swaps() - first
            if looks >= 3 and drawn_since >= frames and time.monotonic() - since >= settle:
                raise AssertionError(f"{self.name} did not show {what} in {drawn_since} "
                                     f"frames, {time.monotonic() - since:.1f} s")
            self.reach(self.swaps() + 1)


class Program(Watched):
    """One run of a demo, bounded in time and killed with SIGKILL past the bound: SDL
    turns SIGTERM into a close request, which a hung program would never act on. What it
    printed and the last picture looked at stay for a failing test to keep. `command`
    starts it in place of the build's program: a shell's command line, say."""

    full_screen_in_corner = False  # see WineProgram

    def __init__(self, display, name, cwd=None, env=None, trace=None, preload=None,
                 wrapper=(), bound=LIFETIME, command=None):
        self.display, self.name, self.bound = display, name, bound
        self.cwd = cwd or tempfile.mkdtemp(prefix=name + "-")
        self.own = tempfile.mkdtemp(prefix=name + "-run-")  # the swap count's file
        self.swaps = Swaps(self.own)
        environment = dict(display.env, SWAP_COUNT=self.swaps.path, **(env or {}))
        # DEMO_PRELOAD: what the test environment loads into every demo
        preloads = [path for path in (preload, os.environ.get("SWAP_COUNTER"),
                                      os.environ.get("DEMO_PRELOAD")) if path]
        environment["LD_PRELOAD"] = ":".join(preloads)
        command = [*wrapper, *(command or [os.path.join(os.path.abspath(BIN), name)])]
        if trace:
            command = ["apitrace", "trace", "--output", trace, *command]
            environment["APITRACE_BACKTRACE"] = BACKTRACED  # who made each call: gl_calls
        self.out = tempfile.TemporaryFile(mode="w+")
        self.err = tempfile.TemporaryFile(mode="w+")
        # a group of its own, so that a kill reaches a demo started by a wrapper too
        self.process = subprocess.Popen(command, cwd=self.cwd, env=environment,
                                        stdout=self.out, stderr=self.err,
                                        start_new_session=True)
        self.started = time.monotonic()
        self.window_id = None
        self.seen = None  # the last picture looked at

    def running(self):
        return self.process.poll() is None

    def left(self):
        """Seconds left before the program's bound."""
        return max(0.0, self.started + self.bound - time.monotonic())

    def resident_kb(self):
        """The program's resident memory (VmRSS), in KiB."""
        kib = _resident_kib(self.process.pid)
        assert kib, f"{self.name} has no resident memory: it has ended"
        return kib

    def window(self):
        """Waits until the program's window is mapped and has the keyboard focus."""
        if self.window_id is None:
            def mapped():
                assert self.running(), f"{self.name} ended: {self.finish()}"
                found = self.display.run("xdotool", "search", "--onlyvisible", "--class",
                                         self.name, check=False).stdout.split()
                return found[0] if found else None
            self.window_id = wait_until(mapped, f"the window of {self.name}", self.left(),
                                        every=self.display.nudge)
            self.display.run("xdotool", "windowactivate", "--sync", self.window_id)
        return self.window_id

    def reach(self, count):
        """Waits until the program has swapped `count` frames in all."""
        def reached():
            assert self.running(), f"{self.name} ended: {self.finish()}"
            return self.swaps() >= count
        wait_until(reached, f"frame {count} of {self.name}", self.left())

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


# --- the Windows build, under Wine ----------------------------------------------------

WINDOWS_BIN = os.environ.get("DEMO_WINDOWS_BIN", os.path.join(os.path.dirname(__file__),
                                                              "../../build-windows/bin"))
WINDOWS_ZIP = os.environ.get("DEMO_WINDOWS_ZIP") or max(
    glob.glob(os.path.join(os.path.dirname(__file__), "../../dist/opengl-demos-*-windows.zip")),
    key=os.path.getmtime, default="")
WINE = os.path.join(os.path.dirname(__file__), "../../platform/windows/wine.sh")
# A folder that no ANSI code page spells (Cyrillic, Japanese and Latin letters), and the
# locale Wine is pinned to, whose code page is Windows-1252.
UNSPELLED = os.path.join("Документы 日本", "démo")
WINE_LOCALE = "C.UTF-8"


def unpack_windows_zip(into):
    """Unpacks the Windows zip into the folder `into` (made if need be), as a user does,
    and returns the folder that holds its programs."""
    os.makedirs(into, exist_ok=True)
    with zipfile.ZipFile(WINDOWS_ZIP) as packed:
        packed.extractall(into)
        top = packed.namelist()[0].split("/")[0]
    return os.path.join(into, top)


class WinePrefix:
    """A Wine prefix of its own, made by platform/windows/wine.sh; close() ends its Wine
    server, and with it every Wine process still running in it, and removes it. Its
    programs run in the locale WINE_LOCALE."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="wine-")
        self.path = os.path.join(self.folder, "prefix")
        subprocess.run([WINE, "--prefix", self.path], stdout=subprocess.DEVNULL,
                       timeout=LIFETIME, check=True)
        self.env = {"WINEPREFIX": self.path, "LC_ALL": WINE_LOCALE}

    def end_server(self):
        """Ends the prefix's Wine server and every Wine process running in it."""
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, **self.env),
                       capture_output=True, timeout=BOUND, check=False)

    def temporary_folder(self):
        """The Windows user's temporary folder, %TEMP%, C:\\users\\<user>\\Temp in Wine's
        prefixes: its Windows path and its Unix path."""
        user = getpass.getuser()
        return (f"C:\\users\\{user}\\Temp",
                os.path.join(self.path, "drive_c", "users", user, "Temp"))

    def close(self):
        try:
            self.end_server()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)


class WineSwaps:
    """The count of a program's buffer swaps, read from Wine's own trace of them (the
    "wgl" channel of WINEDEBUG) on Wine's standard error, which goes into a file."""

    MARK = b":trace:wgl:glxdrv_wglSwapBuffers "

    def __init__(self, path):
        self.path, self.read, self.count, self.rest = path, 0, 0, b""

    def __call__(self):
        try:
            with open(self.path, "rb") as file:
                file.seek(self.read)
                data = file.read()
        except FileNotFoundError:
            return 0
        self.read += len(data)
        lines = (self.rest + data).split(b"\n")
        self.rest = lines.pop()
        self.count += sum(1 for line in lines if self.MARK in line)
        return self.count


class WineProgram(Program):
    """One run of a demo's .exe under Wine, from the unpacked zip in `folder` (a fresh one
    in a folder UNSPELLED unless given), in the folder cwd (`folder` unless given). The
    platform's entry sends what the program prints to stdout.txt and stderr.txt beside
    the .exe, leaving them as they were when it prints nothing, and shows it in a message
    box: the outcome's streams are read beside the .exe, the box's text from Wine's trace
    of it. Wine's own messages, with its trace of each buffer swap, which counts the
    frames, stay in a file of their own. `wrapper` goes before wine in the command."""

    # openbox may stretch Wine's full-screen window over a screen larger than the mode
    # after the program has set its viewport: the scene then stays at its own size in
    # the bottom-left corner
    full_screen_in_corner = True

    def __init__(self, display, prefix, name, cwd=None, env=None, bound=LIFETIME,
                 messages=False, folder=None, wrapper=()):
        self.display, self.name, self.bound = display, name, bound
        self.folder = folder or unpack_windows_zip(
            os.path.join(tempfile.mkdtemp(prefix=name + "-"), UNSPELLED))
        self.cwd = cwd or self.folder
        self.own = tempfile.mkdtemp(prefix=name + "-run-")
        self.logs = tempfile.mkdtemp(prefix=name + "-wine-")  # Wine's messages
        self.wine_log = os.path.join(self.logs, "wine.log")
        self.swaps = WineSwaps(self.wine_log)
        channels = ("-all,trace+wgl,trace+keyboard,trace+msgbox"
                    + (",trace+msg" if messages else ""))
        environment = dict(display.env, WINEDEBUG=channels,
                           **prefix.env, **(env or {}))
        self.out = open(self.wine_log, "wb")
        self.process = subprocess.Popen(
            [*wrapper, "wine", os.path.join(self.folder, name + ".exe")], cwd=self.cwd,
            env=environment, stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.out,
            start_new_session=True)
        self.started = time.monotonic()
        self.window_id = None
        self.seen = None

    # Wine's trace of the translation of Escape's key message, which the program makes
    # as it takes the message from its queue; and, with the messages traced, of the close
    # request's delivery to the program's window, which it takes in the same way
    ESCAPE = b":trace:keyboard:X11DRV_MapVirtualKeyEx returning 0x1b."
    CLOSE = b"msg=WM_CLOSE,"
    # Wine's trace of a message box's text as the box opens
    MESSAGE_BOX = re.compile(rb':trace:msgbox:MSGBOX_OnInit L"(.*)"$', re.M)

    def swaps_after(self, mark):
        """The buffer swaps after the first line of Wine's trace that holds mark; None if
        there is none."""
        with open(self.wine_log, "rb") as file:
            lines = file.read().split(b"\n")
        taken = next((number for number, line in enumerate(lines)
                      if mark in line), None)
        if taken is None:
            return None
        return sum(1 for line in lines[taken:] if WineSwaps.MARK in line)

    def swaps_after_escape(self):
        """The buffer swaps after the program took the first Escape from its queue."""
        return self.swaps_after(self.ESCAPE)

    def swaps_after_close(self):
        """The buffer swaps after the program's window took the close request; needs a
        program started with messages=True."""
        return self.swaps_after(self.CLOSE)

    def message_boxes(self):
        """The texts of the message boxes the program has opened so far."""
        with open(self.wine_log, "rb") as file:
            found = self.MESSAGE_BOX.findall(file.read())
        return [_unescape_wine(text) for text in found]

    def dismiss_message_box(self):
        """Waits for the program's message box and presses Return in it, as a user
        would; returns its text."""
        def shown():
            assert self.running(), f"{self.name} ended without a message box"
            return self.message_boxes()
        text = wait_until(shown, f"the message box of {self.name}", self.left())[0]
        box = wait_until(lambda: self.display.run(
            "xdotool", "search", "--onlyvisible", "--class", self.name,
            check=False).stdout.split(), f"the message box's window of {self.name}",
            self.left(), every=self.display.nudge)[0]
        self.display.run("xdotool", "windowactivate", "--sync", box)
        self.display.run("xdotool", "key", "Return")
        return text

    def kill(self):
        super().kill()
        shutil.rmtree(self.logs, ignore_errors=True)

    def outcome(self):
        streams = []
        for stream in ("stdout.txt", "stderr.txt"):
            try:
                with open(os.path.join(self.folder, stream)) as file:  # CR LF read as LF
                    streams.append(file.read())
            except FileNotFoundError:
                streams.append("")
        return Outcome(self.process.poll(), *streams)


def _unescape_wine(text):
    """A string as Wine's debugstr_w writes it, with \\XXXX for a character past ASCII
    and \\n, \\r, \\t, \\\\ and \\" for the others it escapes."""
    def character(match):
        escaped = match.group(1).decode()
        if len(escaped) == 4:
            return chr(int(escaped, 16)).encode()
        return {"n": "\n", "r": "\r", "t": "\t"}.get(escaped, escaped).encode()
    return re.sub(rb"\\([0-9a-f]{4}|.)", character, text).decode()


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
        if _resident_kib(process.pid) > ceiling * 1024:
            os.kill(process.pid, signal.SIGKILL)
        return None
    try:
        peak = wait_until(reaped, f"{program.name} to end", program.left(), poll=0.01)
    except AssertionError:
        peak = None  # past the program's bound, where finish kills it and says so
    outcome = program.finish()
    assert peak is not None, f"{program.name} ended past its bound, unmeasured"
    return outcome, peak / 1024


def _resident_kib(pid):
    """A running process's VmRSS; 0 once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


# --- every demo ---------------------------------------------------------------------

PROGRAMS = {  # every demo, with the data files it reads from the folder it runs in
    "blank_window": (),
    "white_shapes": (),
    "picture_quad": ("opengl.png",),
}


def with_data(name, folder):
    """Copies the demo's data files from beside it into folder; returns folder."""
    for data in PROGRAMS[name]:
        shutil.copy(os.path.join(BIN, data), folder)
    return folder


def drawn(image):
    """Whether a frame has arrived: a new window is black, and every demo draws something
    else."""
    return image.getbbox() is not None


def put_picture(folder, make):
    if make:
        make(os.path.join(folder, "opengl.png"))


def saved_picture(folder, bound=BOUND):
    """The test picture, once it has been written whole."""
    path = os.path.join(folder, "archivo.png")

    def whole():
        try:
            with open(path, "rb") as file:
                data = file.read()
        except (FileNotFoundError, IsADirectoryError):
            return None
        return data if data.endswith(b"IEND\xaeB`\x82") else None
    return wait_until(whole, "archivo.png", bound)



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

class _TraceUnpickler(pickle.Unpickler):
    """apitrace pickles pointers as unpickle.Pointer objects; here they become the
    string "Pointer"."""

    def find_class(self, module, name):
        return lambda *args: name


SWAP = ("glXSwapBuffers",)

# The calls whose backtrace a trace records: every gl call and the swap, but no other glX
# call, since apitrace corrupts the heap when it records the backtrace of the
# glXMakeCurrent that SDL_Quit makes at exit.
BACKTRACED = " ".join([f"gl{letter}*" for letter in string.ascii_uppercase if letter != "X"]
                      + ["glXSwapBuffers"])


def gl_calls(trace):
    """The calls that the program itself made, in the order of the trace, with their
    exact argument values: one tuple (name, arguments...) each, enums by name, bit masks
    as tuples of names, arrays as lists, blobs as bytes; the buffer swap that the program
    asks for with SDL_GL_SwapBuffers stands as SWAP. Left out: the calls apitrace adds
    itself, the other glX calls, and every call that SDL makes on its own behalf
    (sdl12-compat draws the program's frames into a framebuffer object of its own, blits
    it to the window inside SDL_GL_SwapBuffers and swaps once inside SDL_SetVideoMode)."""
    own = programs_calls(trace)
    pickled = subprocess.run(["apitrace", "pickle", "--symbolic", trace],
                             capture_output=True, timeout=BOUND, check=True).stdout
    source, calls = io.BytesIO(pickled), []
    while source.tell() < len(pickled):
        number, name, arguments, _, flags = _TraceUnpickler(source).load()
        if flags & 1 or number not in own:  # made up by apitrace, or SDL's own
            continue
        if name == "glXSwapBuffers":
            calls.append(SWAP)
        elif not name.startswith("glX"):
            calls.append((name, *(value for _, value in arguments)))
    return calls


def programs_calls(trace):
    """The numbers of the calls the program made itself, read from the backtrace that
    Program records with each call; a call without one counts as the program's."""
    dump = subprocess.run(["apitrace", "dump", "--verbose", "--color=never", trace],
                          capture_output=True, text=True, timeout=BOUND, check=True).stdout
    records = []  # [number, call, backtrace frames]
    for line in dump.splitlines():
        match = re.match(r"^(\d+) (gl\w+\(.*)$", line)
        if match:
            records.append([int(match.group(1)), match.group(2), []])
        elif records and line and line != "Backtrace:":
            records[-1][2].append(line)
    return {number for number, call, backtrace in records
            if made_by_program(call, backtrace)}


def made_by_program(call, backtrace):
    """Whether a call is the program's own: its caller is not SDL, or it is the buffer
    swap that SDL_GL_SwapBuffers makes for the program. The backtrace's frames, innermost
    first, read "/path/module: symbol+0x...: file:line" or "/path/module+0x..."."""
    entry = None  # the outermost of the innermost run of SDL's frames
    for frame in backtrace:
        module = re.split(r": |\+0x", frame, maxsplit=1)[0]
        if not os.path.basename(module).startswith("libSDL"):
            break
        entry = frame
    if entry is None:
        return True
    return call.startswith("glXSwapBuffers(") and ": SDL_GL_SwapBuffers+" in entry


def frames(calls):
    """Splits calls at each swap: the runs that end in a swap, and the calls after the
    last swap."""
    runs, current = [], []
    for call in calls:
        current.append(call)
        if call == SWAP:
            runs.append(current)
            current = []
    return runs, current


def f32(value):
    """The single-precision number nearest to value, widened back to a double."""
    return struct.unpack("f", struct.pack("f", value))[0]


def have(*commands):
    return all(shutil.which(command) for command in commands)
