# SPDX-License-Identifier: MIT
"""The driver: runs a demo as a user meets it and reads what it draws.

One module a job:
  demos    the list of demos (demos.txt) and what each reads and takes
  wait     waits that end on a state, bounded in time or in frames
  display  an X server of its own (Xvfb) with openbox
  program  a demo started on a display: keys, mouse, frames, pixels, streams, status,
           memory
  wine     the Windows build's .exe under Wine
  browser  a demo's page in headless Chromium
  trace    the GL calls a program made, read from an apitrace trace
What it preloads into a demo (preload/) is built with the demos, into the build's
lib/."""

import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
