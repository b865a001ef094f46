"""The browser build: every demo's page in headless Chromium, judged by the same
pictures as on the desktop; the ways out and their frames; picture_quad's pictures of
every kind, its zoom, its test picture and the pictures it cannot use; tinted_shapes'
full screen, given or refused."""

import os

import pytest

from drive.browser import SITE, Browser, Page, Server, png_image, site_copy
from drive.demos import DEMOS
from drive.program import drawn
from drive.wait import wait_until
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
