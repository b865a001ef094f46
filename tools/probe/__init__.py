# SPDX-License-Identifier: MIT
"""The frame probe's desktop side: a demo run beneath the frame recorder's
interposer (platform/record/, built into the build's lib/), which reports one frame's
calls, matrices and vertices as JSON; read here and shown as text.

  desktop  runs a demo on an X server of its own until the frame asked for is recorded
  text     the report as text, for a terminal
`python3 -m probe` (with PYTHONPATH=tools) is what `./run.sh --probe` runs."""
