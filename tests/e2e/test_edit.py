# SPDX-License-Identifier: MIT
"""The pages' editor and the editing server: the server started as the user starts it
(./run.sh --web --serve) and reached at the address it prints, the editor driven in
headless Chromium; the server's rules tried as a hostile page and a hostile local client
would try them, on a copy of the checkout, and nothing left behind."""

import base64
import errno
import hashlib
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time
import urllib.request

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from drive import ROOT
from drive.browser import (SITE, Browser, EditingServer, Page, Server, editing, png_image,
                           site_copy)
from drive.demos import DEMOS
from drive.wait import wait_until
from shown import check_white_shapes, project, white_shapes_drawn

if not os.path.exists(os.path.join(SITE, "editor.js")):
    pytest.fail(f"no browser build in {SITE}: ./setup.sh --web makes it", pytrace=False)

BUILD = os.path.dirname(SITE)
ENDLESS = """template <int N, int M> struct Twice {
  using Left = typename Twice<N - 1, 2 * M>::Type;
  using Right = typename Twice<N - 1, 2 * M + 1>::Type;
  using Type = int;
};
template <int M> struct Twice<0, M> { using Type = int; };
Twice<60, 0>::Type never;
int main() {}
"""  # 2^60 instantiations: a compile that never ends


@pytest.fixture(scope="module")
def server():
    """The editing server of ./run.sh --web --serve, at the address it printed."""
    started = EditingServer()
    yield started
    assert started.close() == 0


@pytest.fixture
def open_page(request, browser):
    """Loads a page; a failing test keeps what each page showed (conftest.py)."""
    request.node.started = []

    def load(url, name=None):
        page = Page(browser, url, name)
        request.node.started.append(page)
        return page
    yield load
    browser.driver.execute_script("localStorage.clear(); sessionStorage.clear();")


def source(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as file:
        return file.read()


def registered(demo):
    """The demo's files as the editing server has them: each one's tab and path."""
    with open(os.path.join(BUILD, "editing.json")) as manifest:
        return json.load(manifest)["demos"][demo]["files"]


def line_of(text, part):
    return next(number for number, line in enumerate(text.split("\n"), 1) if part in line)


# --- through the printed address ----------------------------------------------------

def test_the_printed_address_has_the_token_and_every_link_keeps_it(server, browser,
                                                                   open_page):
    assert re.fullmatch(r"http://127\.0\.0\.1:\d+/[\w-]{20,}/", server.url)
    driver = browser.driver
    driver.get(server.url + "index.html")
    driver.find_element(By.LINK_TEXT, "white_shapes").click()
    wait_until(lambda: driver.current_url == server.url + "white_shapes.html",
               "the demo's page under the token")
    assert open_page(driver.current_url).editor() == "editable"
    driver.find_element(By.LINK_TEXT, "All demos").click()
    wait_until(lambda: driver.current_url == server.url + "index.html",
               "the index under the token")
    with pytest.raises(urllib.error.HTTPError) as refused:  # the same page without it
        urllib.request.urlopen(server.url.rsplit("/", 2)[0] + "/index.html")
    assert refused.value.code == 403


def taken(port):
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError as error:
            return error.errno == errno.EADDRINUSE
    return False


def test_the_server_keeps_its_port_across_launches_and_moves_only_when_taken(server):
    assert all(taken(port) for port in range(8000, server.port))  # 8000, or the next free
    serve = [os.path.join(ROOT, "platform", "web", "serve.py"), "--edit"]
    ports = []
    for _ in range(2):
        beside = EditingServer(serve)  # while the first one holds its port
        ports.append(beside.port)
        assert beside.token != server.token
        assert beside.close() == 0
    assert ports[0] == ports[1] > server.port


def test_with_a_display_run_sh_opens_the_browser_on_the_demo_page(tmp_path):
    tools = tmp_path / "bin"
    tools.mkdir()
    (tools / "xdpyinfo").write_text("#!/bin/sh\nexit 0\n")  # a display that answers
    (tools / "xdg-open").write_text(f"#!/bin/sh\necho \"$1\" > {tmp_path}/opened\n")
    for tool in tools.iterdir():
        tool.chmod(0o755)
    env = dict(os.environ, DISPLAY=":99", PATH=f"{tools}:{os.environ['PATH']}")
    started = EditingServer([os.path.join(ROOT, "run.sh"), "--web", "white_shapes"],
                            env=env)
    try:
        opened = wait_until(lambda: (tmp_path / "opened").exists() and
                            (tmp_path / "opened").read_text().strip(), "the browser opened")
        assert opened == started.url + "white_shapes.html"
        assert urllib.request.urlopen(opened).status == 200
    finally:
        assert started.close() == 0


def test_the_tabs_are_the_files_each_demo_is_built_from(server, open_page):
    for name, demo in DEMOS.items():
        page = open_page(server.url + name + ".html")
        page.editor()
        tabs = page.script("return [...document.querySelectorAll('.tabs button')]"
                           ".map((tab) => tab.textContent);")
        assert tabs[0] == name + ".cpp"
        assert "common/demo.h" in tabs and "common/frame.cpp" in tabs
        assert ("common/scene.cpp" in tabs) == ("demo_scene" in demo.libraries)
        assert ("read_picture.cpp" in tabs) == ("read_picture" in demo.libraries)
        for tab in tabs:
            path = tab if "/" in tab else f"{name}/{tab}"
            assert page.source(tab) == source(path)


def test_a_number_changed_and_run_move_the_square_where_the_desktop_puts_it(
        server, open_page):
    page = open_page(server.url + "white_shapes.html")
    page.wait_for_picture(white_shapes_drawn, "the shapes")
    text = source("white_shapes/white_shapes.cpp")
    moved = text.replace("glTranslatef(3.0f, 0.0f, 0.0f);",
                         "glTranslatef(3.0f, 0.0f, -6.0f);")
    assert moved != text
    page.edit("white_shapes.cpp", moved)
    outcome = page.run()
    assert outcome["ok"] and outcome["messages"] == [], outcome["log"]
    assert outcome["compiled"] == 1  # the changed file; the build's objects for the rest
    square = [project(x, y, -12) for x, y in ((0.5, 1), (2.5, 1), (2.5, -1), (0.5, -1))]
    image = page.wait_for_picture(lambda image: image.getpixel((int(square[1][0]) + 4, 240))
                                  == (0, 0, 0) and white_shapes_drawn(image),
                                  "the square pushed back")
    check_white_shapes(image, square)  # half as tall, half as far from the middle
    assert page.source("white_shapes.cpp") == moved  # the editor as it was
    page.script("document.querySelector('.cm-content').focus();")
    ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("z").key_up(
        Keys.CONTROL).perform()  # its undo kept across the restart
    assert page.source("white_shapes.cpp") == text
    page.script("window.demo.reset();")


def test_a_syntax_error_shows_at_its_line_and_the_program_goes_on(server, open_page):
    page = open_page(server.url + "white_shapes.html")
    page.wait_for_picture(white_shapes_drawn, "the shapes")
    text = source("white_shapes/white_shapes.cpp")
    broken = text.replace("glTranslatef(3.0f, 0.0f, 0.0f);",
                          "glTranslatef(3.0f, 0.0f, 0.0f)")
    line = line_of(broken, "glTranslatef(3.0f, 0.0f, 0.0f)")
    page.edit("white_shapes.cpp", broken)
    url = page.driver.current_url
    outcome = page.run()
    assert not outcome["ok"]
    assert {"file": "white_shapes.cpp", "line": line, "severity": "error",
            "message": "expected ';' after expression"} in page.problems()
    log = page.script("return document.getElementById('build-log').textContent;")
    assert f"white_shapes.cpp:{line}:" in log and "expected ';'" in log
    marked = page.script("""return [...document.querySelectorAll('.cm-lint-marker-error')]
        .map((marker) => window.demo.lineAt(marker));""")
    assert marked == [line]
    assert "the program that was running goes on" in page.script(
        "return document.getElementById('edit-status').textContent;")
    frames = page.swaps()
    page.reach(frames + 3)  # still drawing, the same program at the same address
    assert page.running() and page.driver.current_url == url
    page.script("window.demo.reset();")


def test_a_warning_shows_at_its_line_in_the_restarted_page(server, open_page):
    page = open_page(server.url + "white_shapes.html")
    text = source(SHAPES)
    opening = text.index("static void drawScene() {") + len("static void drawScene() {")
    warned = text[:opening] + "\n  int unused = 1;" + text[opening:]
    line = line_of(warned, "int unused = 1;")
    page.edit("white_shapes.cpp", warned)
    outcome = page.run()
    assert outcome["ok"], outcome["log"]  # shown, not fatal
    problem = {"file": "white_shapes.cpp", "line": line, "severity": "warning",
               "message": "unused variable 'unused'"}
    assert problem in [dict(message, message=message["message"].split(" [")[0])
                       for message in page.problems()]
    assert f"white_shapes.cpp:{line}:" in page.script(
        "return document.getElementById('build-log').textContent;")
    page.script("window.demo.reset();")


def test_the_probes_marks_stand_in_the_editor_and_a_line_clicked_there_chooses_its_call(
        server, open_page):
    page = open_page(server.url + "white_shapes.html")
    assert page.editor() == "editable"
    page.driver.find_element(By.ID, "open-probe").click()
    wait_until(lambda: page.driver.find_elements(By.CSS_SELECTOR, "ol.calls button.call"),
               "the probe's list of calls")
    lines = source("white_shapes/white_shapes.cpp").split("\n")
    moved = 1 + next(n for n, text in enumerate(lines) if "glTranslatef(3" in text)
    line = f".cm-content > .cm-line:nth-child({moved})"
    page.driver.find_element(By.CSS_SELECTOR, line).click()
    wait_until(lambda: page.driver.find_element(By.ID, "chosen").text.startswith(
        f"glTranslatef, white_shapes.cpp:{moved}"), "the call of the line clicked chosen")
    classes = page.script("return [...document.querySelectorAll('.cm-content > .cm-line')]"
                          ".map((line) => line.className);")
    assert "marked" in classes[moved - 1] and "has-calls" in classes[moved - 1]
    assert not any("marked" in found for n, found in enumerate(classes) if n != moved - 1)
    assert "has-calls" not in classes[0]  # the header's comment made no call


def test_keys_typed_in_the_editor_stay_there_and_the_canvas_keys_reach_the_program(
        server, open_page):
    page = open_page(server.url + "blank_window.html")
    page.editor()
    page.reach(2)
    editor = page.driver.find_element(By.CSS_SELECTOR, ".cm-content")
    editor.click()
    ActionChains(page.driver).send_keys(Keys.ESCAPE, "q", Keys.ESCAPE).perform()
    wait_until(lambda: "q" in page.source("blank_window.cpp"), "the typed letter")
    page.reach(page.swaps() + 3)
    assert page.running() and page.state()["keyFrame"] is None
    typed = page.source("blank_window.cpp")
    page.keys("Escape")  # on the canvas
    assert page.finish().status == 0
    assert page.source("blank_window.cpp") == typed
    page.script("window.demo.reset();")


def test_edits_are_kept_across_a_reload_until_reset_and_download_gives_them(server, open_page):
    page = open_page(server.url + "tinted_shapes.html")
    text = source("common/scene.cpp")
    page.edit("common/scene.cpp", text + "// mine\n")
    page.driver.refresh()
    page = open_page(page.driver.current_url)
    page.editor()
    assert page.source("common/scene.cpp") == text + "// mine\n"
    assert page.script("return [...document.querySelectorAll('.tabs .edited')]"
                       ".map((tab) => tab.textContent);") == ["common/scene.cpp"]
    page.script("""HTMLAnchorElement.prototype.click = function () {
        window.downloaded = fetch(this.href).then((response) => response.text())
          .then((text) => [this.download, text]); };""")  # what Download hands the browser
    page.driver.find_element(By.XPATH, "//button[text()='Download']").click()
    assert page.wait("return window.downloaded;") == ["scene.cpp", text + "// mine\n"]
    page.script("window.demo.reset();")
    assert page.source("common/scene.cpp") == text
    page.driver.refresh()
    page = open_page(page.driver.current_url)
    page.editor()
    assert page.source("common/scene.cpp") == text


def test_pages_served_another_way_keep_the_read_only_listing(open_page, tmp_path):
    plain = Server(site_copy(str(tmp_path / "site")))
    try:
        page = open_page(plain.url + "picture_quad.html")
        assert page.editor() == "read-only"
        listed = "return [...document.querySelectorAll('#source .line')].map((line) => " \
                 "line.textContent);"
        wait_until(lambda: page.script(listed), "the listing")
        lines = page.script(listed)
        assert lines == source("picture_quad/picture_quad.cpp").rstrip("\n").split("\n")
        assert page.script("return document.querySelector('.cm-editor');") is None
        line = page.script("return document.querySelector('.read-only').textContent;")
        assert "./run.sh --web --serve" in line
    finally:
        plain.close()


CHECKED = pytest.mark.skipif(not os.path.exists(os.path.join(ROOT, "exercise.sh")),
                             reason="the exercises' checker is not in this checkout")


@CHECKED
def test_check_judges_the_sources_in_the_editor_as_the_terminal_does(server, open_page):
    from exercise import exercises
    exercise = exercises.find("white_shapes/1")
    page = open_page(server.url + "white_shapes.html")
    assert page.editor() == "editable"
    listed = page.script("return [...document.querySelectorAll('#exercise option')]"
                         ".map((option) => option.value);")
    assert listed == [known.name for known in exercises.every()
                      if known.demo == "white_shapes"]
    for hint in exercise.hints:  # the first, then the more telling one
        assert page.script("return window.demo.hint('white_shapes/1');").endswith(hint)
    verdict = page.check("white_shapes/1")
    assert verdict["verdict"] == "not yet" and verdict["says"]
    text = source(SHAPES)
    page.edit("white_shapes.cpp", text.replace("glTranslatef(3.0f, 0.0f, 0.0f);",
                                               "glTranslatef(3.0f, 0.0f, -6.0f);"))
    verdict = page.check("white_shapes/1")
    assert verdict["verdict"] == "done", verdict["says"]
    shown = page.script("return [...document.querySelectorAll('#exercises figure')].map("
                        "(figure) => [figure.textContent, figure.querySelector('img')"
                        ".naturalWidth]);")
    assert sorted(shown) == [["difference", 640], ["expected", 640], ["yours", 640]]
    expected = png_image(base64.b64decode(verdict["pictures"]["expected"].split(",")[1]))
    assert page.run()["ok"]  # what the page then shows is what the check expected
    page.wait_for_picture(lambda image: differing(image, expected.convert("RGB")) < 0.002,
                          "the picture the check expected")
    page.script("window.demo.reset();")


@CHECKED
@pytest.mark.skipif(not editing.bubblewrap_works(), reason="bubblewrap cannot work here")
def test_a_checked_program_cannot_write_into_the_checkout(server, open_page):
    escaped = os.path.join(BUILD, "written-by-a-checked-program")
    text = source("blank_window/blank_window.cpp")
    opening = text.index("int main(int, char **) {") + len("int main(int, char **) {")
    written = (f'\n  if (FILE *file = fopen("{escaped}", "w")) fclose(file);'
               '\n  if (FILE *file = fopen("written-in-its-folder", "w")) fclose(file);')
    page = open_page(server.url + "blank_window.html")
    page.editor()
    page.edit("blank_window.cpp", "#include <cstdio>\n" + text[:opening] + written +
              text[opening:])
    verdict = page.check("blank_window/1")
    assert verdict["verdict"] == "not yet" and not verdict.get("errors"), verdict
    assert not os.path.exists(escaped)
    page.script("window.demo.reset();")


# The exercises whose solution draws one still picture, which the check judges.
STILL = ["blank_window/1", "white_shapes/1", "white_shapes/3", "tinted_shapes/1",
         "tinted_shapes/2", "tinted_shapes/3", "picture_quad/1", "picture_quad/2"]


def solved(demo, patch, folder):
    """The demo's tabs that the exercise's solution changes, with their text then."""
    tabs = {}
    for file in registered(demo):
        os.makedirs(folder / os.path.dirname(file["path"]), exist_ok=True)
        shutil.copy(os.path.join(ROOT, file["path"]), folder / file["path"])
        tabs[file["path"]] = file["tab"]
    subprocess.run(["git", "apply", patch], cwd=folder, check=True)
    return {tab: (folder / path).read_text() for path, tab in tabs.items()
            if (folder / path).read_text() != source(path)}


@CHECKED
@pytest.mark.parametrize("name", STILL)
def test_what_the_page_runs_is_what_the_check_judged(server, open_page, tmp_path, name):
    from exercise import exercises
    exercise = exercises.find(name)
    page = open_page(server.url + exercise.demo + ".html")
    page.editor()
    for tab, text in solved(exercise.demo, exercise.patch(), tmp_path).items():
        page.edit(tab, text)
    verdict = page.check(name)
    assert verdict["verdict"] == "done", verdict["says"]
    expected = png_image(base64.b64decode(verdict["pictures"]["expected"].split(",")[1]))
    expected.save(tmp_path / "expected.png")  # kept beside what the page showed
    assert page.run()["ok"]
    page.wait_for_picture(lambda image: differing(image, expected.convert("RGB")) < 0.002,
                          "the picture the check expected")
    page.script("window.demo.reset();")


def differing(image, other):
    """The share of pixels that differ by more than a few levels."""
    pixels = list(zip(image.getdata(), other.getdata()))
    return sum(1 for one, two in pixels if max(abs(a - b) for a, b in zip(one, two)) > 8
               ) / len(pixels)


# --- the rules, on a copy of the checkout --------------------------------------------

def digests(folder):
    """Every file under folder, with its bytes' digest (symbolic links as their target)."""
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, folder)] = (
                os.readlink(path) if os.path.islink(path)
                else hashlib.sha256(open(path, "rb").read()).hexdigest())
    return found


@pytest.fixture
def checkout(tmp_path):
    """A copy of the demos' registered files, where the server reads and saves them."""
    folder = tmp_path / "checkout"
    for demo in DEMOS:
        for file in registered(demo):
            os.makedirs(folder / os.path.dirname(file["path"]), exist_ok=True)
            shutil.copy(os.path.join(ROOT, file["path"]), folder / file["path"])
    return folder


@pytest.fixture
def local(checkout):
    """An editing server in this process on the copy, its builds bounded by 5 s."""
    session = editing.Session(SITE, BUILD, checkout=str(checkout), bound=5)
    served = Server(SITE, session=session)
    yield session
    served.close()
    session.close()
    assert not os.path.exists(session.scratch)


def ask(session, method, path, body=None, headers=None, raw=None):
    """A request as a local client makes it: the server's own headers unless replaced;
    (status, answer)."""
    sent = {"Host": session.host, "Origin": f"http://{session.host}",
            "Content-Type": "application/json"}
    sent.update(headers or {})
    data = raw
    if data is None and body is not None:
        data = json.dumps(body).encode()
    connection = http.client.HTTPConnection("127.0.0.1", session.port, timeout=120)
    connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
    for name, value in sent.items():
        if value is not None:
            connection.putheader(name, value)
    if data is not None and "Content-Length" not in sent:
        connection.putheader("Content-Length", str(len(data)))
    connection.endheaders(data)
    response = connection.getresponse()
    answer = response.read()
    connection.close()
    return response.status, answer


def build_request(files, demo="white_shapes"):
    return {"demo": demo, "files": files}


SHAPES = "white_shapes/white_shapes.cpp"
# what a request does wrong: (method, path, body, headers in place of the server's own,
# the status it must get)
HOSTILE = {
    "no token": ("GET", "/index.html", None, {}, 403),
    "another token": ("GET", "/{other}/index.html", None, {}, 403),
    "the token as a query": ("GET", "/index.html?{token}", None, {}, 403),
    "a rebinding page's Host": ("POST", "/{token}/edit/build", build_request({}),
                                {"Host": "rebind.test:{port}",
                                 "Origin": "http://rebind.test:{port}"}, 403),
    "another name of the loopback": ("GET", "/{token}/index.html", None,
                                     {"Host": "localhost:{port}"}, 403),
    "no Host": ("GET", "/{token}/index.html", None, {"Host": None}, 403),
    "another origin": ("POST", "/{token}/edit/build", build_request({}),
                       {"Origin": "http://127.0.0.1:1"}, 403),
    "another site's fetch": ("GET", "/{token}/edit/session?demo=white_shapes", None,
                             {"Origin": None, "Sec-Fetch-Site": "cross-site"}, 403),
    "a change without an origin": ("POST", "/{token}/edit/save",
                                   {"demo": "white_shapes", "tab": "white_shapes.cpp",
                                    "text": "x", "version": "{version}"},
                                   {"Origin": None}, 403),
    "a parent folder": ("POST", "/{token}/edit/build",
                        build_request({"../../etc/passwd": "x"}), {}, 400),
    "an absolute path": ("POST", "/{token}/edit/save",
                         {"demo": "white_shapes", "tab": "/etc/passwd", "text": "x",
                          "version": "{version}"}, {}, 400),
    "another demo's file": ("POST", "/{token}/edit/build",
                            build_request({"tinted_shapes.cpp": "x"}), {}, 400),
    "a file the demo is not built from": ("POST", "/{token}/edit/build",
                                          build_request({"common/scene.cpp": "x"},
                                                        "blank_window"), {}, 400),
    "a name spelt otherwise": ("POST", "/{token}/edit/build",
                               build_request({"./white_shapes.cpp": "x"}), {}, 400),
    "a path for a demo": ("POST", "/{token}/edit/build",
                          build_request({}, "../white_shapes"), {}, 400),
    "a text that is not one": ("POST", "/{token}/edit/build",
                               build_request({"white_shapes.cpp": 7}), {}, 400),
    "a body over 256 KiB": ("POST", "/{token}/edit/build",
                            build_request({"white_shapes.cpp": "x" * (256 << 10)}), {},
                            413),
    "no length": ("POST", "/{token}/edit/build", build_request({}),
                  {"Content-Length": None}, 411),
    "a folder listing": ("GET", "/{token}/src/", None, {}, 404),
    "the server's manifest": ("GET", "/{token}/../editing.json", None, {}, 404),
}


@pytest.mark.parametrize("case", HOSTILE)
def test_a_request_against_the_rules_is_refused_and_does_nothing(local, checkout, case):
    method, path, body, headers, status = HOSTILE[case]
    version = hashlib.sha256(open(checkout / SHAPES, "rb").read()).hexdigest()
    fill = {"token": local.token, "other": "x" * len(local.token), "port": local.port,
            "version": version}
    headers = {name: value.format(**fill) if value else value
               for name, value in headers.items()}
    if isinstance(body, dict) and body.get("version"):
        body = dict(body, version=version)
    before = digests(checkout)
    if "Content-Length" in headers:  # sent without one
        got, _ = ask(local, method, path.format(**fill), headers=headers,
                     raw=json.dumps(body).encode())
    else:
        got, _ = ask(local, method, path.format(**fill), body, headers)
    assert got == status
    assert digests(checkout) == before
    assert os.listdir(local.scratch) == [] and not local.builds


def test_a_symbolic_link_among_the_files_is_refused(local, checkout, tmp_path):
    outside = tmp_path / "outside.h"
    outside.write_text("// not the checkout's\n")
    os.remove(checkout / "common" / "demo.h")
    os.symlink(outside, checkout / "common" / "demo.h")
    before = digests(tmp_path)
    for path, body in ((f"/{local.token}/edit/session?demo=white_shapes", None),
                       (f"/{local.token}/edit/save", {"demo": "white_shapes",
                                                      "tab": "common/demo.h", "text": "x",
                                                      "version": "any"}),
                       (f"/{local.token}/edit/build",
                        build_request({"common/demo.h": "x"}))):
        status, answer = ask(local, "POST" if body else "GET", path, body)
        assert status == 400 and b"symbolic link" in answer
    assert digests(tmp_path) == before


def test_save_writes_the_named_file_only_and_never_over_a_change_on_disk(
        local, checkout, open_page):
    served = local.address
    page = open_page(served + "white_shapes.html")
    assert page.editor() == "editable"
    before = digests(checkout)
    text = source(SHAPES).replace("-6.0f", "-7.0f")
    page.edit("white_shapes.cpp", text)
    answer = page.wait("return window.demo.save('white_shapes.cpp');")
    assert answer["saved"] == "white_shapes.cpp"
    assert (checkout / SHAPES).read_text() == text
    after = digests(checkout)
    assert {path for path in after if after[path] != before.get(path)} == {SHAPES}
    (checkout / SHAPES).write_text("// changed on disk\n")  # by the learner's editor
    page.edit("white_shapes.cpp", text + "// more\n")
    answer = page.wait("return window.demo.save('white_shapes.cpp');")
    assert "changed on disk" in answer["error"]
    assert (checkout / SHAPES).read_text() == "// changed on disk\n"
    assert os.listdir(local.scratch) == []


def test_a_build_past_its_bound_is_ended_whole_and_the_page_says_so(local, open_page):
    page = open_page(local.address + "white_shapes.html")
    page.wait_for_picture(white_shapes_drawn, "the shapes")
    page.edit("white_shapes.cpp", ENDLESS)
    start = time.monotonic()
    outcome = page.run()
    assert not outcome["ok"] and outcome["timed_out"]
    assert time.monotonic() - start < 5 + 30
    assert "took too long" in page.script(
        "return document.getElementById('edit-status').textContent;")
    assert not [pid for pid in os.listdir("/proc") if pid.isdigit() and
                local.scratch.encode() in read_command_line(pid)]
    assert page.running() and os.listdir(local.scratch) == []


def read_command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            return file.read()
    except OSError:
        return b""


def test_an_endless_include_ends_and_leaves_the_server_answering(local):
    status, answer = ask(local, "POST", f"/{local.token}/edit/build",
                         build_request({"white_shapes.cpp": '#include "/dev/zero"\n'}))
    assert status == 200 and not json.loads(answer)["ok"]
    status, _ = ask(local, "GET", f"/{local.token}/index.html")
    assert status == 200


def test_one_build_at_a_time(local):
    endless = build_request({"white_shapes.cpp": ENDLESS})
    first = threading.Thread(target=ask,
                             args=(local, "POST", f"/{local.token}/edit/build", endless))
    first.start()
    wait_until(local.busy.locked, "the first build")
    status, answer = ask(local, "POST", f"/{local.token}/edit/build", build_request({}))
    assert status == 429 and b"Another build" in answer
    first.join()
    local.bound = editing.BOUND  # a build that ends, however busy the machine
    status, answer = ask(local, "POST", f"/{local.token}/edit/build", build_request({}))
    assert status == 200 and json.loads(answer)["ok"]


@pytest.mark.skipif(not editing.bubblewrap_works(), reason="bubblewrap cannot work here")
def test_the_sandbox_sees_the_checkout_read_only_and_bounds_memory(local, checkout,
                                                                   tmp_path):
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    deadline = time.monotonic() + 30
    status, output = editing.run_bounded(
        ["sh", "-c", f"echo x > {checkout}/{SHAPES}; echo y > {scratch}/y"], str(scratch),
        True, deadline)
    assert "Read-only file system" in output
    assert (checkout / SHAPES).read_text() == source(SHAPES)
    assert (scratch / "y").read_text() == "y\n"
    status, output = editing.run_bounded(
        ["/usr/bin/python3", "-c", "bytearray(3 << 30)"], str(scratch), True, deadline)
    assert status != 0 and "MemoryError" in output


# --- a hostile page ------------------------------------------------------------------

ATTACK = """const [target, token] = arguments;
  const body = JSON.stringify({demo: 'white_shapes', tab: 'white_shapes.cpp',
    text: '// taken over', version: 'any', files: {'white_shapes.cpp': 'int main() {}'}});
  return Promise.all(['build', 'save'].map((request) =>
    fetch(target + token + '/edit/' + request, {method: 'POST', mode: 'no-cors', body,
      headers: {'Content-Type': 'text/plain'}}).then(() => 'sent', (e) => 'failed')));"""


def test_a_page_of_another_site_is_refused_even_with_the_token(local, checkout, browser,
                                                               tmp_path):
    folder = tmp_path / "elsewhere"
    folder.mkdir()
    (folder / "page.html").write_text("<!doctype html><title>elsewhere</title>")
    elsewhere = Server(str(folder))
    try:
        browser.driver.get(elsewhere.url + "page.html")
        before = digests(checkout)
        sent = browser.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "(() => {" + ATTACK + "})().then(done);", f"http://{local.host}/", local.token)
        assert sent == ["sent", "sent"]  # opaque answers: the page cannot see the 403
        assert digests(checkout) == before and not local.builds
    finally:
        elsewhere.close()


def test_a_rebinding_name_for_the_server_is_refused(local, checkout):
    rebinding = Browser(extra=["--host-resolver-rules=MAP rebind.test 127.0.0.1"])
    try:
        url = f"http://rebind.test:{local.port}/{local.token}/white_shapes.html"
        rebinding.driver.get(url)
        assert "answers only at 127.0.0.1" in rebinding.driver.page_source
        before = digests(checkout)
        statuses = rebinding.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0], {method: 'POST', body: '{}'})"
            ".then((response) => done(response.status));",
            url.rsplit("/", 1)[0] + "/edit/build")
        assert statuses == 403
        assert digests(checkout) == before and not local.builds
    finally:
        rebinding.close()
