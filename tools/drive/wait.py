# SPDX-License-Identifier: MIT
"""Waits that end on a state: polled until it holds, and bounded in time."""

import time

BOUND = 60  # seconds any one server or helper command may take before it is killed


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
