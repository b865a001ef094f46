# SPDX-License-Identifier: MIT
"""The Windows build's programs under Wine, on a display of the driver's: a Wine prefix
of its own, and a demo's .exe run from the zip unpacked as a user unpacks it, in a
folder of its own."""

import getpass
import glob
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

from drive import ROOT
from drive.program import LIFETIME, WINDOW_SIZE, Outcome, Program
from drive.wait import BOUND, wait_until

WINDOWS_BIN = os.path.abspath(os.environ.get(
    "DEMO_WINDOWS_BIN", os.path.join(ROOT, "build-windows", "bin")))
# the zip a user unpacks: the one named, or the newest of the project's
WINDOWS_ZIP = os.environ.get("DEMO_WINDOWS_ZIP") or max(
    glob.glob(os.path.join(ROOT, "dist", "opengl-demos-*-windows.zip")),
    key=os.path.getmtime, default="")
WINE = os.path.join(ROOT, "platform", "windows", "wine.sh")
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

    @staticmethod
    def held():
        """A program under Wine is never held still on a frame: the swap counter that
        would hold it cannot reach into it."""
        return 0


class WineProgram(Program):
    """One run of a demo's .exe under Wine, from the unpacked zip in `folder` (a fresh one
    in a folder UNSPELLED unless given), in the folder cwd (`folder` unless given). The
    platform's entry sends what the program prints to stdout.txt and stderr.txt beside
    the .exe, leaving them as they were when it prints nothing, and shows it in a message
    box: the outcome's streams are read beside the .exe, the box's text from Wine's trace
    of it. Wine's own messages, with its trace of each buffer swap, which counts the
    frames, stay in a file of their own; with messages=True they trace the window
    messages too. `wrapper` goes before wine in the command."""

    # openbox may stretch Wine's full-screen window over a screen larger than the mode
    # after the program has set its viewport: the scene then stays at its own size in
    # the bottom-left corner
    full_screen_in_corner = True

    def __init__(self, display, prefix, name, messages=False, folder=None, cwd=None,
                 **options):
        self.prefix, self.messages = prefix, messages
        self.folder = folder or unpack_windows_zip(
            os.path.join(tempfile.mkdtemp(prefix=name + "-"), UNSPELLED))
        self.bin = self.folder  # where the program and its data are
        super().__init__(display, name, cwd=cwd or self.folder, **options)

    def prepare(self, env, trace, preload, wrapper, command):
        assert not (trace or preload or command), "not under Wine"
        self.logs = tempfile.mkdtemp(prefix=self.name + "-wine-")  # kept past the end
        self.wine_log = os.path.join(self.logs, "wine.log")
        self.swaps = WineSwaps(self.wine_log)
        channels = ("-all,trace+wgl,trace+keyboard,trace+msgbox"
                    + (",trace+msg" if self.messages else ""))
        environment = dict(self.display.env, WINEDEBUG=channels, **self.prefix.env, **env)
        self.log = open(self.wine_log, "wb")
        command = [*wrapper, "wine", os.path.join(self.folder, self.name + ".exe")]
        return command, environment, self.log, self.log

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
        return [unescape_wine(text) for text in found]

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


def unescape_wine(text):
    """A string as Wine's debugstr_w writes it, with \\XXXX for a character past ASCII
    and \\n, \\r, \\t, \\\\ and \\" for the others it escapes."""
    def character(match):
        escaped = match.group(1).decode()
        if len(escaped) == 4:
            return chr(int(escaped, 16)).encode()
        return {"n": "\n", "r": "\r", "t": "\t"}.get(escaped, escaped).encode()
    return re.sub(rb"\\([0-9a-f]{4}|.)", character, text).decode()
