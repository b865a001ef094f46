"""The Windows build's programs under Wine, on a display of the driver's: a Wine prefix
of its own, and a demo's .exe run from a folder of its own."""

import os
import shutil
import subprocess
import tempfile

from drive import ROOT
from drive.program import LIFETIME, WINDOW_SIZE, Outcome, Program
from drive.wait import BOUND

WINDOWS_BIN = os.path.abspath(os.environ.get(
    "DEMO_WINDOWS_BIN", os.path.join(ROOT, "build-windows", "bin")))
WINE = os.path.join(ROOT, "platform", "windows", "wine.sh")


class WinePrefix:
    """A Wine prefix of its own, made by platform/windows/wine.sh; close() ends its Wine
    server, and with it every Wine process still running in it, and removes it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="wine-")
        self.path = os.path.join(self.folder, "prefix")
        subprocess.run([WINE, "--prefix", self.path], stdout=subprocess.DEVNULL,
                       timeout=LIFETIME, check=True)
        self.env = {"WINEPREFIX": self.path}

    def end_server(self):
        """Ends the prefix's Wine server and every Wine process running in it."""
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, **self.env),
                       capture_output=True, timeout=BOUND, check=False)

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
    """One run of a demo's .exe under Wine, from a copy of it and SDL.dll in its own
    folder (cwd), which is the folder it runs in too. SDL's entry stub sends what the
    program prints to stdout.txt and stderr.txt beside the .exe, and leaves out a file
    that stayed empty: the outcome's streams are read there. Wine's own messages, with
    its trace of each buffer swap, which counts the frames, stay in a file of their
    own; with messages=True they trace the window messages too."""

    bin = WINDOWS_BIN
    # openbox may stretch Wine's full-screen window over a screen larger than the mode
    # after the program has set its viewport: the scene then stays at its own size in
    # the bottom-left corner
    full_screen_in_corner = True

    def __init__(self, display, prefix, name, messages=False, **options):
        self.prefix, self.messages = prefix, messages
        super().__init__(display, name, **options)

    def prepare(self, env, trace, preload, wrapper, command):
        assert not (trace or preload or wrapper or command), "not under Wine"
        for built in (self.name + ".exe", "SDL.dll"):
            shutil.copy(os.path.join(self.bin, built), self.cwd)
        self.logs = tempfile.mkdtemp(prefix=self.name + "-wine-")  # kept past the end
        self.wine_log = os.path.join(self.logs, "wine.log")
        self.swaps = WineSwaps(self.wine_log)
        channels = "-all,trace+wgl,trace+keyboard" + (",trace+msg" if self.messages else "")
        environment = dict(self.display.env, WINEDEBUG=channels, **self.prefix.env, **env)
        self.log = open(self.wine_log, "wb")
        return ["wine", self.name + ".exe"], environment, self.log, self.log

    def nudge(self):
        """Wine maps a window of one pixel and then asks for its size; on a busy machine
        openbox now and then loses that request, and the window stays one pixel while
        the program draws into it. Such a window is given the size Wine asked for."""
        super().nudge()
        found = self.display.run("xdotool", "search", "--onlyvisible", "--class", self.name,
                                 check=False).stdout.split()
        for window in found:
            if self.display.size(window) == (1, 1) and self.swaps() > 0:
                self.display.run("xdotool", "windowsize", window, *map(str, WINDOW_SIZE),
                                 check=False)

    # Wine's trace of the translation of Escape's key message, which the program makes
    # as it takes the message from its queue; and, with the messages traced, of the close
    # request's delivery to the program's window, which it takes in the same way
    ESCAPE = b":trace:keyboard:X11DRV_MapVirtualKeyEx returning 0x1b."
    CLOSE = b"msg=WM_CLOSE,"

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

    def kill(self):
        super().kill()
        shutil.rmtree(self.logs, ignore_errors=True)

    def outcome(self):
        streams = []
        for stream in ("stdout.txt", "stderr.txt"):
            try:
                with open(os.path.join(self.cwd, stream)) as file:  # CR LF read as LF
                    streams.append(file.read())
            except FileNotFoundError:
                streams.append("")
        return Outcome(self.process.poll(), *streams)
