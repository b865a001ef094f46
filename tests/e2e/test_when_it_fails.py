# SPDX-License-Identifier: MIT
"""docs/when-it-fails.md: every row of its table produced for real, each demo's status
and what it prints being one of those the row gives, on the SDL this run is for; and
no row that no case produces."""

import os
import re
import secrets
import signal
import subprocess

import pytest

from drive.demos import DEMOS
from drive.display import Display
from drive.program import INTERPOSER
from drive.wait import wait_until
from pictures import BROKEN, put_picture
from shown import picture_quad_drawn, tinted_shapes_drawn

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                    "when-it-fails.md")
COMPAT = "sdl12-compat" in os.environ.get("DEMO_SDL_DIR", "")


def rows():
    """The table's rows: (demo, status, [what it prints, each as the row spells it],
    cause)."""
    with open(PAGE) as page:
        text = page.read()
    # the first table, past its heading: the programs' own; the pages' comes later
    table = re.search(r"^\|.*\n\|[-|]+\|\n((?:\|.*\n)+)", text, re.M).group(1)
    lines = table.splitlines()
    found = []
    for line in lines:
        demo, status, prints, cause = (cell.strip() for cell in line.split("|")[1:5])
        found.append((demo.strip("`"), status, re.findall(r"`([^`]+)`", prints), cause))
    return found


ROWS = {row[2][0] if row[2] else f"{row[0]}: {row[1]}": row for row in rows()}
NO_DRIVER = "No se puede inicializar SDL: No available video device"
NO_GLX = 'No se puede definir el "video mode": Couldn\'t find matching GLX visual'
NO_DISPLAY = 'No se puede definir el "video mode": OpenGL not available'
NO_FILE = "picture_quad: 2"
NO_PIXELS = "picture_quad: 3"
NOT_SAVED = "picture_quad: keeps running"
REFUSED = 'No se puede definir el "video mode": …'


def said(row, text):
    """Whether every line a program printed on a stream is one of the messages the row
    gives, and there is one; a message that ends with "…" is matched up to it. A
    text-mode driver's terminal control codes are left out."""
    _, _, prints, _ = ROWS[row]
    text = re.sub(r"\x1b\][^\x07]*\x07|\x1b\[[0-9;?]*[A-Za-z]|\x1b[=>]|\x1b[()][A-Z0-9]|\r",
                  "", text)
    lines = [line for line in text.splitlines() if line.strip()]
    return bool(lines) and all(any(
        line == message or (message.endswith("…") and line.startswith(message[:-1]))
        for message in prints) for line in lines)


def status(row):
    return ROWS[row][1]


COVERED = set()


def produced(row):
    COVERED.add(row)
    return row


@pytest.mark.parametrize("name", DEMOS)
def test_a_video_driver_that_does_not_exist(run, name):
    outcome = run(name, env={"SDL_VIDEODRIVER": "nosuch"}).finish()
    assert str(outcome.status) == status(produced(NO_DRIVER))
    assert said(NO_DRIVER, outcome.stderr) and outcome.stdout == "", outcome


def test_the_x11_driver_without_a_display(run):
    outcome = run("blank_window", env={"SDL_VIDEODRIVER": "x11", "DISPLAY": None}).finish()
    assert str(outcome.status) == status(produced(NO_DRIVER))
    assert said(NO_DRIVER, outcome.stderr) and outcome.stdout == "", outcome


@pytest.mark.parametrize("name", DEMOS)
def test_an_x_server_without_glx(run, display_without_glx, name):
    outcome = run(name, on=display_without_glx).finish()
    assert str(outcome.status) == status(produced(NO_GLX))
    assert said(NO_GLX, outcome.stdout) and outcome.stderr == "", outcome


@pytest.fixture(scope="module")
def refusing_display(tmp_path_factory):
    """An X server that lets in only who holds its key, which no demo here is given."""
    keys = tmp_path_factory.mktemp("auth") / "keys"
    with Display("-auth", str(keys), wm=False) as server:
        subprocess.run(["xauth", "-f", str(keys), "add", server.name, ".",
                        secrets.token_hex(16)], check=True, capture_output=True)
        yield server


def not_running():
    """The name of a display that no X server has."""
    return next(f":{number}" for number in range(7000, 8000)
                if not os.path.exists(f"/tmp/.X11-unix/X{number}")
                and not os.path.exists(f"/tmp/.X{number}-lock"))


@pytest.mark.parametrize("where", ["no DISPLAY", "a server not running",
                                   "a server that refuses"])
def test_no_display_to_use(run, refusing_display, where):
    environment = {"no DISPLAY": {"DISPLAY": None},
                   "a server not running": {"DISPLAY": not_running()},
                   "a server that refuses": {"DISPLAY": refusing_display.name,
                                             "XAUTHORITY": os.devnull}}[where]
    program = run("blank_window", env=environment)
    if not COMPAT:
        outcome = program.finish()
        assert str(outcome.status) == status(produced(NO_DISPLAY))
        assert said(NO_DISPLAY, outcome.stdout), outcome
        assert outcome.stderr == "" or (where == "a server that refuses" and
                                        said(NO_DISPLAY, outcome.stderr)), outcome
        return
    # the page: with sdl12-compat there may be no failure: SDL 2 draws off screen,
    # with no window to see, until Ctrl-C, where EGL is installed; without it the mode
    # is refused with SDL 2's words; the row is the classic SDL 1.2's
    assert "with the classic SDL 1.2" in ROWS[produced(NO_DISPLAY)][3]
    wait_until(lambda: not program.running() or program.swaps() >= 3,
               "three frames off screen, or the end")
    if not program.running():
        outcome = program.finish()
        assert outcome.status == 1 and outcome.stdout == (
            'No se puede definir el "video mode": Could not load EGL library\n'), outcome
        return
    os.killpg(program.process.pid, signal.SIGINT)
    assert program.finish().status == 0


def test_no_picture_to_read(run, tmp_path):
    outcome = run("picture_quad", cwd=str(tmp_path)).finish()
    assert (str(outcome.status), outcome.stdout, outcome.stderr) == (
        status(produced(NO_FILE)), "", "")


def test_a_picture_of_no_pixels_to_show(run, tmp_path):
    make, code = BROKEN["a picture wider than a texture"]
    put_picture(str(tmp_path), make)
    outcome = run("picture_quad", cwd=str(tmp_path)).finish()
    assert (str(outcome.status), outcome.stdout, outcome.stderr) == (
        status(produced(NO_PIXELS)), "", "")
    assert code == 3


def test_a_test_picture_that_cannot_be_written(run, tmp_path):
    (tmp_path / "archivo.png").mkdir()
    program = run("picture_quad", data=True, cwd=str(tmp_path))
    program.wait_for_picture(picture_quad_drawn, "its picture")
    frame = program.stop_at(program.swaps())
    program.keys("Return")  # pressed and released while it stands still on a frame
    program.stop_at(frame + 2)  # the release is handled in the next one
    program.go_on()
    program.reach(frame + 5)
    assert program.running() and status(produced(NOT_SAVED)) == "keeps running"
    assert os.listdir(tmp_path / "archivo.png") == []
    assert program.outcome().stdout == program.outcome().stderr == ""
    program.keys("Escape")
    assert program.finish().status == 0


def test_a_refused_switch_to_the_full_screen(run, tmp_path):
    log = tmp_path / "requests"
    program = run("tinted_shapes", preload=INTERPOSER,
                  env={"VIDEO_MODE_LOG": str(log), "VIDEO_MODE_FAIL": "2"})
    program.wait_for_picture(tinted_shapes_drawn, "the tinted shapes")
    program.keys("F11")
    program.wait_for(lambda: log.exists() and len(log.read_text().split()) >= 3,
                     "the refused request and a frame after it")
    assert program.running() and status(produced(REFUSED)) == "keeps running"
    program.keys("Escape")
    outcome = program.finish()
    assert outcome.status == 0
    assert said(REFUSED, outcome.stdout) and outcome.stderr == "", outcome


def test_every_row_is_produced_by_a_case():
    """Runs last in the file: the rows that the cases above produced are all the
    page's."""
    assert sorted(COVERED) == sorted(ROWS)
