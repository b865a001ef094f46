# SPDX-License-Identifier: MIT
"""The GL calls a program made, read from the trace that apitrace recorded of its run
(Program(trace=...))."""

import io
import os
import pickle
import re
import string
import subprocess

from drive.wait import BOUND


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
