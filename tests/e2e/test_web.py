# SPDX-License-Identifier: MIT
"""The browser build: every demo's page in headless Chromium, judged by the same
pictures as on the desktop; the ways out and their frames; picture_quad's pictures of
every kind, its zoom, its test picture and the pictures it cannot use; tinted_shapes'
full screen, given, refused and left the browser's way; what a page says when its
program cannot start or run; the layout on narrow screens, the on-screen keys, and the
keys the canvas takes and leaves to the browser."""

import html
import os

import pytest
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By

from drive.browser import SITE, Browser, Page, Server, png_image, site_copy
from drive.demos import DEMOS
from drive.program import drawn
from drive.wait import wait_until
from notices import linked, uncovered
from pictures import BROKEN, PICTURES, put_picture, quadrant_picture
from shown import (START_WIDTH, all_grey, check_quad_frame, check_test_picture,
                   check_tinted_shapes, check_white_shapes, expected_test_picture,
                   first_frame, quadrants_shown, steps, tinted_shapes_drawn,
                   white_shapes_drawn, width)

EVERY_DEMO = list(DEMOS)
REFUSED = 'No se puede definir el "video mode": the browser refuses full screen here\n'

if not os.path.exists(os.path.join(SITE, "index.html")):
    pytest.fail(f"no browser build in {SITE}: ./setup.sh --web makes it", pytrace=False)


@pytest.fixture(scope="module")
def browser():
    started = Browser()
    yield started
    started.close()


@pytest.fixture
def site(tmp_path):
    """The built pages, with the quadrant picture as picture_quad's opengl.png."""
    folder = site_copy(str(tmp_path / "site"))
    quadrant_picture().save(os.path.join(folder, "opengl.png"))
    return folder


@pytest.fixture
def serve():
    servers = []

    def start(folder, **options):
        servers.append(Server(folder, **options))
        return servers[-1]
    yield start
    for server in servers:
        server.close()


@pytest.fixture
def open_page(request, browser, site, serve):
    """Loads a demo's page from the site, or from the server given; a failing test keeps
    what each page showed (conftest.py)."""
    server = serve(site)
    request.node.started = []

    def load(name, on=None):
        page = Page(browser, (on or server).url + name + ".html", name)
        request.node.started.append(page)
        return page
    return load


def status_line(page):
    return page.script("return document.getElementById('status').textContent;")


def ended(outcome):
    return outcome.status, outcome.stdout, outcome.stderr


def in_full_screen(page):
    return page.script("return document.fullscreenElement === Module.canvas;")


def check_picture_quad(image):
    assert quadrants_shown(image)
    check_quad_frame(image)


SHOWN = {  # what the first look waits for, then the whole check of the picture
    "blank_window": (all_grey, lambda image: None),
    "white_shapes": (white_shapes_drawn, check_white_shapes),
    "tinted_shapes": (tinted_shapes_drawn, check_tinted_shapes),
    "picture_quad": (quadrants_shown, check_picture_quad),
}


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_each_demo_shows_on_the_canvas_what_it_shows_on_the_desktop(open_page, name):
    page = open_page(name)
    shown, check = SHOWN.get(name, (drawn, lambda image: None))
    image = page.wait_for_picture(shown, f"the picture of {name}")
    assert image.size == (640, 480)
    check(image)
    assert ended(page.outcome()) == (None, "", "")


@pytest.mark.parametrize("name", EVERY_DEMO)
@pytest.mark.parametrize("ending", ["Escape pressed", "Escape held", "Escape released",
                                    "Close"])
def test_ending_a_demo_gives_status_0_after_the_frames_its_rules_give(open_page, name,
                                                                     ending):
    page = open_page(name)
    page.wait_for_picture(first_frame(name), "its picture")
    if ending == "Escape pressed":
        page.keys("Escape")
    elif ending == "Escape held":
        page.keys("Escape", action="keydown")  # the key-down alone ends it
    elif ending == "Escape released":
        # pressed while the Close button has the focus, released over the canvas
        page.script("document.getElementById('close').focus();")
        page.keys("Escape", action="keydown", focus=False)
        page.reach(page.swaps() + 2)
        page.keys("Escape", action="keyup")
    else:
        page.close_window()
    outcome = page.finish()
    if ending == "Escape held":
        page.keys("Escape", action="keyup", focus=False)
    page.ticks(5)
    state = page.state()
    assert ended(outcome) == (0, "", "")
    assert state["frames"] == state["exitFrame"]  # nothing drawn after the end
    if ending == "Close":  # the iteration that drains the close request draws once more
        assert state["exitFrame"] == state["closeFrame"] + 1
    else:  # Escape ends the iteration that drains it before it draws
        assert state["exitFrame"] == state["keyFrame"]
    assert "ended with status 0" in status_line(page)


def test_up_held_grows_the_picture_and_down_held_shrinks_it(open_page):
    page = open_page("picture_quad")
    page.wait_for_picture(quadrants_shown, "the picture")
    page.keys("Up", action="keydown")
    grown = page.wait_for_picture(lambda image: width(image) >= 1.2 * START_WIDTH,
                                  "growth", frames=steps(0.2))
    page.keys("Up", action="keyup")
    page.keys("Down", action="keydown")
    page.wait_for_picture(lambda image: width(image) < 0.9 * width(grown), "shrinking",
                          frames=steps(0.3))
    page.keys("Down", action="keyup")
    page.keys("Escape")
    assert page.finish().status == 0


def test_releasing_return_writes_the_test_picture_which_the_page_offers(open_page,
                                                                       tmp_path):
    page = open_page("picture_quad")
    before = page.wait_for_picture(quadrants_shown, "the picture")
    page.keys("Return", action="keydown")
    page.reach(page.swaps() + 2)
    assert page.saved() is None  # nothing on the key-down
    page.keys("Return", action="keyup")
    page.reach(page.swaps() + 2)
    data = page.saved()
    assert data is not None
    (tmp_path / "archivo.png").write_bytes(data)
    check_test_picture(data, str(tmp_path))
    name, link = page.picture_shown()
    assert name == "archivo.png" and link.startswith("blob:")
    shown = page.script("const img = document.getElementById('picture');"
                        "return img.complete && [img.naturalWidth, img.naturalHeight];")
    assert shown == [640, 480]
    assert png_image(data).tobytes() == expected_test_picture().tobytes()
    assert page.screenshot().tobytes() == before.tobytes()  # the frames go on as they were
    page.keys("Escape")
    assert ended(page.finish()) == (0, "", "")


@pytest.mark.parametrize("kind", PICTURES)
def test_every_kind_of_picture_is_shown_whole_upright_and_unmirrored(open_page, serve,
                                                                    tmp_path, kind):
    picture = PICTURES[kind]
    folder = site_copy(str(tmp_path / "kind"), leave_out=("opengl.png",))
    picture.write(os.path.join(folder, "opengl.png"))
    page = open_page("picture_quad", on=serve(folder))
    page.wait_for_picture(
        lambda image: quadrants_shown(image, picture.quadrants(), picture.tolerance + 1),
        f"the quadrants of the {kind}")
    page.keys("Escape")
    assert page.finish().status == 0


# The browser's FreeImage is built without the libraries of these readers (deps/build.sh):
# their pictures cannot be read there, good ones too.
LEFT_OUT = {"a JPEG 2000 picture": "JPEG2000", "a WebP picture": "WEBP"}
BROKEN_HERE = {**{name: status for name, (_, status) in BROKEN.items()
                  if name != "a directory"},  # a server lists a folder's files
               **{name: 2 for name in LEFT_OUT},
               **{f"{name} that declares a huge picture": 2
                  for name in ("an OpenEXR", "a JPEG 2000 codestream", "a JP2")}}


@pytest.mark.parametrize("name", BROKEN_HERE)
def test_a_picture_that_cannot_be_used_ends_the_page_with_its_status(open_page, serve,
                                                                    tmp_path, name):
    folder = site_copy(str(tmp_path / "broken"), leave_out=("opengl.png",))
    path = os.path.join(folder, "opengl.png")
    if name in LEFT_OUT:
        quadrant_picture().save(path, LEFT_OUT[name])
    else:
        put_picture(folder, BROKEN[name][0])  # no file: the server answers 404
    page = open_page("picture_quad", on=serve(folder))
    status = BROKEN_HERE[name]
    assert ended(page.finish()) == (status, "", "")
    assert f"ended with status {status}" in status_line(page)
    if name == "no file":  # the page says why the program found none
        assert "opengl.png could not be fetched: the server answered 404" in page.text(
            "missing")


@pytest.mark.parametrize("allowed", [True, False], ids=["allowed", "refused"])
def test_f11_asks_for_full_screen_and_a_refusal_leaves_the_demo_running(
        open_page, site, serve, allowed):
    page = open_page("tinted_shapes", on=serve(site, full_screen=allowed))
    page.wait_for_picture(tinted_shapes_drawn, "the tinted shapes")
    for full_screen in (True, False):  # the second F11 asks for the window again
        page.keys("F11")
        if allowed:
            wait_until(lambda: in_full_screen(page) == full_screen,
                       f"the canvas {'in' if full_screen else 'out of'} full screen")
        check_tinted_shapes(page.wait_for_picture(tinted_shapes_drawn,
                                                  "the shapes after F11"))
        assert not in_full_screen(page) or allowed
    assert page.running()
    page.keys("Escape")
    assert ended(page.finish()) == (0, "" if allowed else REFUSED, "")


def test_full_screen_left_the_browsers_way_takes_one_f11_to_enter_again(open_page):
    page = open_page("tinted_shapes")
    page.wait_for_picture(tinted_shapes_drawn, "the tinted shapes")
    page.keys("F11")
    wait_until(lambda: in_full_screen(page), "the canvas in full screen")
    page.script("document.exitFullscreen();")  # as the browser's own Escape does
    wait_until(lambda: not in_full_screen(page), "the canvas out of full screen")
    check_tinted_shapes(page.wait_for_picture(tinted_shapes_drawn, "the shapes again"))
    page.keys("F11")
    wait_until(lambda: in_full_screen(page), "the canvas in full screen after one F11")
    page.keys("Escape")  # a program that ends leaves full screen
    assert ended(page.finish()) == (0, "", "")
    wait_until(lambda: not in_full_screen(page), "the canvas out of full screen at the end")


# --- what a page says when its program cannot start or run --------------------------

NOT_STARTED = {  # what the site lacks or holds instead: the page, its file and the words
    "a .js missing": ("white_shapes", "white_shapes.js", None,
                      ["white_shapes.js could not be fetched", "404", "./setup.sh --web"]),
    "a .wasm missing": ("blank_window", "blank_window.wasm", None,
                        ["blank_window.wasm could not be fetched", "404"]),
    "a .wasm that is not WebAssembly": ("tinted_shapes", "tinted_shapes.wasm", b"not wasm",
                                        ["The program was stopped:", "WebAssembly"]),
}


@pytest.mark.parametrize("case", NOT_STARTED)
def test_a_page_whose_program_cannot_start_says_why(open_page, serve, tmp_path, case):
    name, file, data, words = NOT_STARTED[case]
    folder = site_copy(str(tmp_path / "wrong"), leave_out=(file,))
    if data is not None:
        with open(os.path.join(folder, file), "wb") as out:
            out.write(data)
    page = open_page(name, on=serve(folder))
    problem = page.problem()
    assert all(word in problem for word in words), problem
    assert page.text("status") == "Not running."
    assert page.running() and page.swaps() == 0


def test_a_page_opened_as_a_file_says_how_to_serve_it(browser, site, request):
    page = Page(browser, "file://" + os.path.join(site, "picture_quad.html"))
    request.node.started = [page]
    problem = page.problem()
    assert "opened as a file" in problem and "./run.sh --web picture_quad" in problem
    assert page.text("status") == "Not running."


def test_without_webgl_the_page_says_what_to_turn_on_and_the_program_ends_with_1(
        request, site, serve):
    browser = Browser(extra=("--disable-webgl",))
    try:
        page = Page(browser, serve(site).url + "white_shapes.html")
        request.node.started = [page]
        assert "no WebGL" in page.problem() and "turn on" in page.problem()
        assert ended(page.finish()) == (
            1, 'No se puede definir el "video mode": the browser gives this page no WebGL\n',
            "")
    finally:
        browser.close()


def test_a_lost_webgl_context_is_said_and_the_program_starts_again_once_it_is_back(
        open_page):
    page = open_page("tinted_shapes")
    page.wait_for_picture(tinted_shapes_drawn, "the tinted shapes")
    page.script("window.lost = Module.ctx.getExtension('WEBGL_lose_context');"
                "lost.loseContext();")
    assert "took the WebGL context away" in page.problem()
    paused = page.swaps()
    page.ticks(10)
    assert page.swaps() == paused and page.running()

    def started_again():
        try:
            return page.script("return !window.lost && !!window.demo && "
                               "window.demo.frames() > 0 && !window.demo.problem;")
        except WebDriverException:  # between the pages
            return False
    page.script("lost.restoreContext();")
    wait_until(started_again, "the page to start the program again")
    check_tinted_shapes(page.wait_for_picture(tinted_shapes_drawn, "the shapes again"))


# --- narrow screens and touch --------------------------------------------------------

LAYOUT = """const canvas = document.getElementById('canvas').getBoundingClientRect();
  const lines = [...document.querySelectorAll('#source .line')];
  return {page: document.documentElement.scrollWidth, view: innerWidth,
          canvas: [canvas.left, canvas.right, canvas.width, canvas.height],
          buffer: [Module.canvas.width, Module.canvas.height], lines: lines.length,
          clipped: lines.filter((line) => line.scrollWidth > line.clientWidth).length,
          flat: lines.filter((line) => line.getBoundingClientRect().height < 1).length};"""


@pytest.fixture
def screen(browser):
    """Emulates a screen of a size, as Browser.emulate does, for one test."""
    yield browser.emulate
    browser.emulate(None, None)


@pytest.mark.parametrize("size", [360, 768, 1920])
def test_the_page_holds_at_every_width_with_the_canvas_whole(open_page, screen, size):
    phone = size < 1024
    screen(size, 800, mobile=phone, touch=phone)
    page = open_page("picture_quad")
    check_picture_quad(page.wait_for_picture(quadrants_shown, "the picture"))
    wait_until(lambda: page.script("return document.querySelectorAll('#source .line')"
                                   ".length > 0;"), "the source")
    layout = page.script(LAYOUT)
    assert layout["page"] <= layout["view"]  # nothing to scroll to sideways
    left, right, shown_width, shown_height = layout["canvas"]
    assert 0 <= left and right <= layout["view"]
    assert shown_width == 640 if size > 700 else 0.8 * size < shown_width < size
    assert abs(shown_width * 3 - shown_height * 4) < 4  # scaled in its proportions
    assert layout["buffer"] == [640, 480]
    assert layout["clipped"] == 0  # every line of the source wraps where it is
    assert layout["flat"] == 0  # an empty line too has its height, and its number


UP_BUTTON = "#keys .key[data-key=Up]"


@pytest.mark.parametrize("held", ["the Up key", "the on-screen Up"])
def test_up_held_zooms_and_its_release_keeps_the_zoom(open_page, screen, held):
    touch = held == "the on-screen Up"
    if touch:
        screen(360, 740, mobile=True, touch=True)
    page = open_page("picture_quad")
    page.wait_for_picture(quadrants_shown, "the picture")
    if touch:
        page.touch(UP_BUTTON, "start")
    else:
        page.keys("Up", action="keydown")
    page.wait_for_picture(lambda image: width(image) >= 1.2 * START_WIDTH, "growth",
                          frames=steps(0.2))
    pressed = page.state()["keyFrame"]
    if touch:
        page.touch(UP_BUTTON, "end")
    else:
        page.keys("Up", action="keyup")
    released = wait_until(lambda: (page.state()["keyFrame"] or 0) > pressed and
                          page.state()["keyFrame"], "the release to reach the program")
    page.reach(released + 2)
    kept = page.screenshot()
    page.reach(page.swaps() + 3)
    assert page.screenshot().tobytes() == kept.tobytes()  # the zoom stays where it got
    assert page.focused() == "canvas"  # the buttons leave the canvas the keys
    page.keys("Escape")
    assert ended(page.finish()) == (0, "", "")


# --- the keys the canvas takes, and those it leaves to the browser --------------------

# pressed in turn on the canvas: whether the canvas takes each (keeps it from the browser)
TAKEN = {"blank_window": [("F11", False), ("F12", False), ("Control+a", False),
                          ("a", True), ("space", True), ("Up", True)],
         "tinted_shapes": [("F12", False), ("Control+a", False), ("a", True),
                           ("F11", True), ("F11", True)]}  # to the full screen and back


@pytest.mark.parametrize("name", TAKEN)
def test_the_canvas_takes_the_programs_keys_and_leaves_the_browser_its_own(open_page,
                                                                          name):
    page = open_page(name)
    page.wait_for_picture(first_frame(name), "its picture")
    page.script("window.taken = []; addEventListener('keydown', (event) => "
                "taken.push(event.defaultPrevented));")  # after the canvas has had it
    for key, taken in TAKEN[name]:
        page.keys(key)
        wait_until(lambda: page.script("return taken.length;") > 0, f"{key} pressed")
        assert page.script("return taken.pop();") == taken, key
        page.script("taken.length = 0;")
    wait_until(lambda: not in_full_screen(page), "the canvas in the window")
    assert page.running()
    assert page.text("unfocused") is None  # the canvas has the keys
    page.keys("Tab", focus=False)
    wait_until(lambda: page.focused() != "canvas", "Tab to take the focus off the canvas")
    assert "does not have the keys" in page.text("unfocused")
    page.keys("Shift+Tab", focus=False)
    wait_until(lambda: page.focused() == "canvas", "Shift+Tab to bring it back")
    page.driver.find_element(By.ID, "source").click()
    page.keys("Escape", focus=False)  # to the source, not the program
    page.reach(page.swaps() + 3)
    assert "does not have the keys" in page.text("unfocused")
    page.driver.find_element(By.ID, "canvas").click()
    page.keys("Escape", focus=False)
    assert ended(page.finish()) == (0, "", "")


# --- the site's notices ----------------------------------------------------------------

def test_every_page_has_the_version_the_licence_and_the_notices_in_its_foot():
    build = os.path.dirname(os.path.abspath(SITE))
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        version = next(line.split("=", 1)[1].strip() for line in cache
                       if line.startswith("CMAKE_PROJECT_VERSION:"))
    pages = [name for name in os.listdir(SITE) if name.endswith(".html")]
    assert len(pages) == len(DEMOS) + 2  # and the index and the notices
    for name in pages:
        with open(os.path.join(SITE, name), encoding="utf-8") as file:
            foot = file.read().split("<footer>")[1]
        assert f"OpenGL demos {version}" in foot
        assert 'href="LICENSE.txt"' in foot and 'href="notices.html"' in foot
    assert os.path.exists(os.path.join(SITE, "LICENSE.txt"))


def test_the_notices_cover_everything_linked_into_the_pages():
    build = os.path.dirname(os.path.abspath(SITE))
    with open(os.path.join(SITE, "notices.html"), encoding="utf-8") as file:  # as it says
        notices = html.unescape(file.read().split('<pre class="notices">')[1])
    inputs = [(f"{name}.wasm", "trace", os.path.join(build, "traces", f"{name}.trace"),
               None) for name in DEMOS]
    inputs.append(("editor.js", "esbuild", os.path.join(build, "editor.meta.json"), None))
    assert uncovered(notices, inputs, build) == []
    everything = {os.path.basename(part) for _, kind, path, _ in inputs
                  for part in linked(path, kind)}
    assert {"libc++.a", "libfreeimage.a", "libpng.a", "libz.a", "libjpeg.a"} <= everything
    assert everything & {"libc.a", "libc-optz.a"}  # emscripten's libc, as the link takes it
    assert "library.js" in notices  # emscripten's JavaScript runtime, in every .js
    assert "From: npm package @codemirror/view" in notices  # the editor's packages
