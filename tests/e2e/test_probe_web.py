# SPDX-License-Identifier: MIT
"""The frame probe of every demo's page, in headless Chromium: the report of a frame
(window.demo.probe()) agrees with the canvas, with the source lines and with the
desktop program's own frame, as its report and its GL trace give it; experiments change
the picture as the same change in the source does, and Reset gives it back; the picture
after a call, the frustum view, Pause and Step, refusals at the field, the keyboard and
a narrow window."""

import math
import os

import pytest
from selenium.common.exceptions import (ElementNotInteractableException,
                                        StaleElementReferenceException)
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from calls import f32
from drive.demos import DEMOS
from drive.program import BIN, Program
from drive.trace import frames, gl_calls
from drive.wait import wait_until
from probed import (as_traced, background, check_lines, check_vertices, printed,
                       quadrant_texture, shapes)
from probe.desktop import RECORDER, environment, report_of
from pictures import quadrant_picture
from shown import CYAN, close_to, first_frame, pixel
from test_web import browser, open_page, serve, site  # noqa: F401  the pages' fixtures

EVERY_DEMO = list(DEMOS)

if not os.path.exists(RECORDER):
    pytest.fail(f"no desktop build with the frame recorder in {BIN}: ./setup.sh --tests "
                "makes it", pytrace=False)


# --- the page's probe, as a user works it --------------------------------------

def opened(page):
    """The page's probe opened with its button, once it shows a frame's calls."""
    page.window()
    page.driver.find_element(By.ID, "open-probe").click()
    wait_until(lambda: page.driver.find_elements(By.CSS_SELECTOR, "ol.calls button.call"),
               "the probe's list of calls")
    return page


def act(page, selector, action, what):
    """Does action(element) to the element of the selector, found afresh if the page has
    drawn its part of the panel again meanwhile."""
    def done():
        try:
            action(page.driver.find_element(By.CSS_SELECTOR, selector))
            return True
        except (StaleElementReferenceException, ElementNotInteractableException):
            return False
    wait_until(done, what)


def force(page, switch):
    """Ticks one of the probe's state switches."""
    act(page, "#switch-" + switch, lambda box: box.click(), switch)


def choose(page, id):
    """Chooses call `id` in the probe's lists."""
    act(page, f'button.call[data-id="{id}"]', lambda button: button.click(), f"call {id}")


def frames_drawn_after(page, count):
    """Waits until the page has drawn `count` more frames."""
    page.reach(page.swaps() + count)


def change(page, id, index, text):
    """Chooses call `id` in the probe, types `text` as its argument `index` and
    presses Return; returns the field's id."""
    choose(page, id)
    field = f"argument-{id}-{index}"

    def typed(element):
        element.clear()
        element.send_keys(text + Keys.RETURN)
    act(page, "#" + field, typed, field)
    return field


def refusal(page, field):
    return page.driver.find_element(By.ID, field + "-said").text


def go_on(page):
    go = page.driver.find_element(By.ID, "go-on")
    if go.is_enabled():
        go.click()


def start_call(report, name):
    return next(call for call in report["start"]["calls"] if call["name"] == name)


def frame_calls(report, name):
    return [call for call in report["calls"] if call["name"] == name]


def picture_and_report(page):
    """The canvas as the next frame leaves it, and that frame's report."""
    report = page.probe()
    return page.screenshot(), report


# --- the report against the canvas, the source and the desktop --------------------

@pytest.mark.parametrize("name", EVERY_DEMO)
def test_each_vertex_is_where_the_canvas_shows_it_and_each_call_names_its_line(open_page,
                                                                              name):
    page = open_page(name)
    page.wait_for_picture(first_frame(name), "its picture")
    image, report = picture_and_report(page)
    check_vertices(report, image, quadrant_texture())
    check_lines(report)
    assert close_to(pixel(image, (5, 5)), background(report), 1)
    assert report["window"] == [640, 480] and 1 < report["frame"] <= page.swaps()


@pytest.fixture
def desktop(display, tmp_path):
    """Starts desktop demos on the display, in tmp_path with the quadrant picture; kills
    what still runs afterwards."""
    quadrant_picture().save(str(tmp_path / "opengl.png"))
    started = []

    def start(name, **options):
        started.append(Program(display, name, cwd=str(tmp_path), data=True, **options))
        return started[-1]
    yield start
    for program in started:
        program.kill()


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_the_page_reports_the_frame_that_the_desktop_program_makes(open_page, desktop,
                                                                  tmp_path, name):
    """The same calls, numbers and lines as the desktop program's own frame, in its
    report and in its GL trace, and the same vertices to the printed precision."""
    page = open_page(name)
    page.wait_for_picture(first_frame(name), "its picture")
    report = page.probe()
    path, trace = str(tmp_path / "report.json"), str(tmp_path / "calls.trace")
    recorded = desktop(name, preload=RECORDER, env=environment(path, 2))
    assert printed(report) == printed(report_of(recorded, path, 2))
    recorded.keys("Escape")
    assert recorded.finish().status == 0
    traced = desktop(name, trace=trace)
    traced.wait_for_picture(first_frame(name), "its picture")
    traced.keys("Escape")
    assert traced.finish().status == 0
    runs, _ = frames(gl_calls(trace))
    assert [as_traced(call) for call in report["calls"]] == runs[1]


# --- experiments -----------------------------------------------------------------

def tan(degrees):
    return math.tan(math.radians(degrees))


def square_width(report):
    xs = [vertex["window"][0] for vertex in shapes(report)[-1][1]]
    return max(xs) - min(xs)


def clear_colour_red(page, report, before):
    change(page, start_call(report, "glClearColor")["id"], 0, "1")
    expected = (255, *background(report)[1:])
    after = page.wait_for_picture(lambda image: close_to(pixel(image, (5, 5)), expected, 1),
                                  "the canvas red")
    assert pixel(after, (5, 5))[0] == 255


def field_of_view_90(page, report, before):
    change(page, start_call(report, "gluPerspective")["id"], 0, "90")
    image, changed = picture_and_report(page)
    assert changed["projection"]["perspective"]["fovy"] == pytest.approx(90)
    check_vertices(changed, image, quadrant_texture())
    assert square_width(changed) / square_width(report) == pytest.approx(
        tan(22.5) / tan(45), rel=1e-6)


def square_behind_then_depth_test_off(page, report, before):
    """tinted_shapes' square moved behind the triangle, as its guide's exercise has it:
    the triangle stays in front, though drawn first; the depth test off, the square
    covers it."""
    quad = shapes(report)[1][1]
    ids = [call["id"] for call in frame_calls(report, "glVertex3f")[3:]]
    for id, vertex, x in zip(ids, quad, ("-2.5", "-0.5", "-0.5", "-2.5")):
        change(page, id, 0, x)
        change(page, id, 2, "-8")
    go_on(page)
    image, moved = picture_and_report(page)
    triangle = [vertex["window"][:2] for vertex in shapes(moved)[0][1]]
    middle = (sum(x for x, _ in triangle) / 3, sum(y for _, y in triangle) / 3)
    square = [vertex["window"][:2] for vertex in shapes(moved)[1][1]]
    beside = (square[0][0] + 3, square[0][1] + 3)  # inside the square, left of the triangle
    assert pixel(image, beside) == CYAN
    assert close_to(pixel(image, middle), (255 / 3,) * 3, 3)  # the triangle's own blend
    force(page, "depth-off")
    page.wait_for_picture(lambda image: pixel(image, middle) == CYAN, "the square in front")


def flat_shading(page, report, before):
    """With GL_FLAT a triangle takes the colour of its last vertex: blue."""
    force(page, "flat")
    triangle = [vertex["window"][:2] for vertex in shapes(report)[0][1]]
    middle = (sum(x for x, _ in triangle) / 3, sum(y for _, y in triangle) / 3)
    page.wait_for_picture(lambda image: pixel(image, middle) == (0, 0, 255), "a blue triangle")


def face_culling(page, report, before):
    """The square's corners run clockwise on the screen: its back faces the eye."""
    force(page, "culling")
    square = [vertex["window"][:2] for vertex in shapes(report)[1][1]]
    middle = (sum(x for x, _ in square) / 4, sum(y for _, y in square) / 4)
    triangle = shapes(report)[0][1]
    image = page.wait_for_picture(lambda image: pixel(image, middle) == (0, 0, 0),
                                  "the square culled")
    assert pixel(image, triangle[0]["window"][:2]) == pixel(before, triangle[0]["window"][:2])


def wireframe(page, report, before):
    square = [vertex["window"][:2] for vertex in shapes(report)[1][1]]
    middle = (sum(x for x, _ in square) / 4, sum(y for _, y in square) / 4)
    edge = ((square[0][0] + square[1][0]) / 2, math.floor(square[0][1]))  # its top row
    force(page, "wireframe")
    image = page.wait_for_picture(lambda image: pixel(image, middle) == (0, 0, 0),
                                  "the square's inside empty")
    assert pixel(image, edge) != (0, 0, 0)


EXPERIMENTS = {  # (the demo, the change made in its page)
    **{f"the clear colour's red at 1 in {name}": (name, clear_colour_red)
       for name in EVERY_DEMO},
    "45° to 90° in white_shapes": ("white_shapes", field_of_view_90),
    "45° to 90° in picture_quad": ("picture_quad", field_of_view_90),
    "the depth test off behind the triangle": ("tinted_shapes",
                                              square_behind_then_depth_test_off),
    "flat shading": ("tinted_shapes", flat_shading),
    "face culling": ("white_shapes", face_culling),
    "wireframe": ("white_shapes", wireframe),
}


@pytest.mark.parametrize("case", EXPERIMENTS)
def test_an_experiment_changes_the_picture_as_the_source_would_and_reset_undoes_it(
        open_page, case):
    name, experiment = EXPERIMENTS[case]
    page = opened(open_page(name))
    before = page.wait_for_picture(first_frame(name), "its picture")
    report = page.probe()
    experiment(page, report, before)
    assert page.running()
    changed = page.probe()
    lines = {call["line"] for call in changed["calls"] + changed["start"]["calls"]
             if ("made" in call or call.get("off")) and call["file"] == f"{name}/{name}.cpp"}
    wait_until(lambda: all(page.script(
        "return document.querySelector('#source .line:nth-child(' + arguments[0] + ')')"
        ".classList.contains('changed');", line) for line in lines), "the lines marked changed")
    page.driver.find_element(By.ID, "reset").click()
    go_on(page)
    page.wait_for_picture(lambda image: image.tobytes() == before.tobytes(),
                          "the picture as it was")
    after = page.probe()
    assert (after["calls"], after["start"]["calls"]) == (report["calls"],
                                                         report["start"]["calls"])


# --- the picture after a call, the frustum, Pause and Step ------------------------

def test_the_picture_after_the_triangles_glend_shows_the_triangle_and_not_the_square(
        open_page):
    page = opened(open_page("white_shapes"))
    report = page.probe()
    triangle, square = (shapes(report)[k][1] for k in (0, 1))
    inside = [(sum(v["window"][0] for v in shape) / len(shape),
               sum(v["window"][1] for v in shape) / len(shape)) for shape in (triangle, square)]
    choose(page, frame_calls(report, "glEnd")[0]["id"])
    wait_until(lambda: pixel(page.screenshot(), inside[1]) == (0, 0, 0), "the square gone")
    image = page.screenshot()
    assert pixel(image, inside[0]) == (255, 255, 255)
    assert "just after glEnd at white_shapes.cpp:17" in page.driver.find_element(
        By.CSS_SELECTOR, ".probe .said").text
    choose(page, frame_calls(report, "glEnd")[1]["id"])
    wait_until(lambda: pixel(page.screenshot(), inside[1]) == (255, 255, 255),
               "the square drawn")


def plane(page, kind):
    """The depth (eye space z) that each of the frustum view's two drawings gives a
    plane of that kind."""
    return page.script("return [...document.querySelectorAll(arguments[0])]"
                       ".map((line) => Number(line.dataset.z));", f"svg.frustum line.{kind}")


def test_the_frustum_views_planes_follow_a_changed_perspective(open_page):
    page = opened(open_page("white_shapes"))
    report = page.probe()
    wait_until(lambda: plane(page, "near") == [pytest.approx(-f32(0.1))] * 2,
               "the near plane at 0.1")
    assert plane(page, "far") == []  # at 100, beyond the drawing
    perspective = start_call(report, "gluPerspective")["id"]
    change(page, perspective, 2, "2")
    change(page, perspective, 3, "9")
    wait_until(lambda: plane(page, "near") == [pytest.approx(-2)] * 2 and
               plane(page, "far") == [pytest.approx(-9)] * 2, "the planes at 2 and 9")
    depths = [-vertex["eye"][2] for vertex in page.probe()["vertices"]]
    assert all(2 < depth < 9 for depth in depths)  # the shapes between the planes


def test_pause_holds_the_frame_count_and_step_draws_exactly_one(open_page):
    page = open_page("white_shapes")
    page.wait_for_picture(first_frame("white_shapes"), "its picture")
    page.driver.find_element(By.ID, "pause").click()
    held = page.swaps()
    page.ticks(20)
    assert page.swaps() == held
    for count in (1, 2, 3):
        page.driver.find_element(By.ID, "step").click()
        page.reach(held + count)
        page.ticks(10)
        assert page.swaps() == held + count
    page.keys("Escape")  # a key while paused reaches the program with the next frame
    page.ticks(10)
    assert page.running()
    page.driver.find_element(By.ID, "go-on").click()
    assert page.finish().status == 0
    assert page.state()["exitFrame"] == held + 3


@pytest.mark.parametrize("text, said", [
    ("red", '"red" is not a number'),
    ("NaN", '"NaN" is not a number'),
    ("1e40", "larger than a float holds"),
    ("", '"" is not a number'),
    ("2", "red takes a number from 0 to 1"),
])
def test_a_bad_value_is_refused_at_its_field_and_the_program_goes_on(open_page, text,
                                                                     said):
    page = opened(open_page("blank_window"))
    before = page.wait_for_picture(first_frame("blank_window"), "its picture")
    field = change(page, start_call(page.probe(), "glClearColor")["id"], 0, text)
    wait_until(lambda: page.driver.find_element(By.ID, field).get_attribute("aria-invalid")
               == "true", "the field refused")
    assert said in refusal(page, field) and "goes on" in refusal(page, field)
    frames_drawn_after(page, 5)
    assert page.screenshot().tobytes() == before.tobytes()
    assert page.running()


def test_the_probe_works_from_the_keyboard_and_folds_below_the_canvas_when_narrow(
        open_page):
    page = open_page("white_shapes")
    page.window()
    page.script("document.getElementById('close').focus();")
    actions = ActionChains(page.driver)
    for _ in range(4):  # past Pause to the probe's button
        if page.script("return document.activeElement.id") == "open-probe":
            break
        actions.send_keys(Keys.TAB).perform()
    assert page.script("return document.activeElement.id") == "open-probe"
    actions.send_keys(Keys.RETURN).perform()
    wait_until(lambda: page.driver.find_elements(By.CSS_SELECTOR, "ol.calls button.call"),
               "the calls listed")
    page.script("document.querySelector('ol.calls button.call').focus();")
    actions.send_keys(Keys.TAB, Keys.TAB, Keys.RETURN).perform()  # the third call, glTranslatef
    wait_until(lambda: page.driver.find_element(By.ID, "chosen").text.startswith(
        "glTranslatef, white_shapes.cpp:12"), "glTranslatef chosen")
    assert page.script("return document.querySelector('#source .line:nth-child(12)')"
                       ".classList.contains('marked')")
    page.script("document.querySelector('tr[data-vertex=\"4\"]').focus();")
    actions.send_keys(Keys.RETURN).perform()  # the square's upper right corner: its pixel
    marked = page.script(
        "const canvas = document.getElementById('canvas').getBoundingClientRect();"
        "const mark = document.querySelector('.vertex-marker').getBoundingClientRect();"
        "return [mark.left + mark.width / 2 - canvas.left,"
        "        mark.top + mark.height / 2 - canvas.top];")
    assert close_to(marked, (561.4, 143.4), 1)
    page.driver.set_window_size(360, 800)
    wait_until(lambda: page.script(
        "const canvas = document.getElementById('canvas').getBoundingClientRect();"
        "const panel = document.getElementById('probe').getBoundingClientRect();"
        "return panel.top >= canvas.bottom && panel.left <= canvas.left + 1;"),
        "the probe below the canvas")
    page.driver.set_window_size(1024, 768)
