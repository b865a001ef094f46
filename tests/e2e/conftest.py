# SPDX-License-Identifier: MIT
import os
import re
import shutil
import sys

import pytest

# the driver, also when pytest runs without the PYTHONPATH that CTest gives it
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools"))
from drive.display import Display  # noqa: E402
from drive.program import BIN, Program  # noqa: E402


@pytest.fixture(scope="module")
def display(request):
    """An X server with GLX and a window manager, shared by a module's tests; started
    with the module's XVFB_ARGS, if it has them."""
    with Display(*getattr(request.module, "XVFB_ARGS", ())) as server:
        yield server


@pytest.fixture(scope="module")
def display_without_glx():
    with Display("-extension", "GLX", wm=False) as server:
        yield server


@pytest.fixture(scope="module")
def wide_display():
    """A screen of other proportions than the window's."""
    with Display(size="1280x720x24") as server:
        yield server


@pytest.fixture(scope="module")
def browser():
    """Headless Chromium, shared by a module's tests of the browser build."""
    from drive.browser import Browser  # Selenium: the browser build's tests only
    started = Browser()
    yield started
    started.close()


@pytest.fixture
def launch():
    """How a demo is started: the build's program on a display (test_windows.py starts
    the .exe under Wine in its place)."""
    return Program


@pytest.fixture
def demo_folder(tmp_path):
    """The folder a demo runs in: the test's own (test_windows.py: the unpacked zip's)."""
    return tmp_path


@pytest.fixture
def run(request, launch, display, demo_folder):
    """Starts demos in demo_folder, on the display unless another is named, with their
    data files when data=True; whatever is still running afterwards is killed."""
    started = request.node.started = []

    def start(name, on=None, **options):
        options.setdefault("cwd", str(demo_folder))
        program = launch(on or display, name, **options)
        started.append(program)
        return program

    yield start
    for program in started:
        program.kill()


def pytest_xdist_auto_num_workers(config):
    """`-n auto`: a worker for each core this process may run on."""
    return len(os.sched_getaffinity(0))


# --- what a failing test saw ----------------------------------------------------------

FAILURES = os.environ.get("DEMO_FAILURES", os.path.join(BIN, "..", "test-failures"))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Keeps what a failing test saw in a folder of its own, which its report names:
    each program's streams and last picture looked at, the screen, and the files of the
    test's folder (traces, logs, pictures)."""
    report = (yield).get_result()
    if report.when != "call" or not report.failed or not hasattr(item, "started"):
        return
    folder = os.path.abspath(os.path.join(FAILURES, re.sub(r"[^\w.=-]+", "_", item.nodeid)))
    shutil.rmtree(folder, ignore_errors=True)
    tmp_path = item.funcargs.get("tmp_path")
    if tmp_path:
        shutil.copytree(tmp_path, folder, symlinks=True)
    os.makedirs(folder, exist_ok=True)
    for number, program in enumerate(item.started, 1):
        prefix = os.path.join(folder, f"{number}-{program.name}")
        outcome = program.outcome()
        for stream, text in (("stdout", outcome.stdout), ("stderr", outcome.stderr)):
            with open(f"{prefix}.{stream}", "w") as file:
                file.write(text)
        if program.seen:
            program.seen.save(f"{prefix}.seen.png")
        if program.running():
            try:
                program.screenshot(root=True).save(f"{prefix}.screen.png")
            except Exception as error:  # the picture is a help, not the failure
                report.sections.append(("kept", f"no screenshot: {error}"))
    report.sections.append(("kept", f"what the test saw is in {folder}"))
