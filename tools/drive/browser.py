# SPDX-License-Identifier: MIT
"""The browser build's demos as a user meets them: their pages served on 127.0.0.1,
headless Chromium with WebGL on SwiftShader, driven through WebDriver with real key
events and clicks; the canvas's pixels, the status and the streams the page shows, and
the files of the page's file system. The frames are counted in the page. The editing
server (EditingServer) is started as a user starts it and reached at the address it
prints; a page's editor is driven through window.demo as scripts drive it."""

import base64
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from drive import ROOT
from drive.program import LIFETIME, Outcome, Watched
from drive.wait import BOUND, wait_until

sys.path.insert(0, os.path.join(ROOT, "platform", "web"))
import editing  # noqa: E402,F401  its editing side, for the tests
import serve  # noqa: E402  the pages' server, beside the pages

SITE = os.path.abspath(os.environ.get("DEMO_SITE", os.path.join(ROOT, "build-web", "site")))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
BASE64 = """const base64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };"""  # a script's bytes, for WebDriver to carry
KEYS = {"Escape": Keys.ESCAPE, "Return": Keys.RETURN, "Up": Keys.UP, "Down": Keys.DOWN,
        "F11": Keys.F11, "F12": Keys.F12, "Tab": Keys.TAB, "Control": Keys.CONTROL,
        "Shift": Keys.SHIFT, "a": "a", "space": Keys.SPACE}


def chromium_options(user_data_dir, extra=()):
    """Headless Chromium with WebGL on SwiftShader, and nothing that reaches out."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--enable-unsafe-swiftshader",
                     "--use-angle=swiftshader", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--disable-quic", "--disable-dev-shm-usage", "--window-size=1024,768",
                     f"--user-data-dir={user_data_dir}", *extra):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return options


class Server:
    """The pages of a folder on 127.0.0.1, one thread a request, until closed; with
    full_screen=False under a policy that forbids full screen (platform/web/serve.py);
    with the editing side of an editing.Session, at its address."""

    def __init__(self, folder, full_screen=True, session=None):
        self.httpd = serve.server(folder, full_screen=full_screen, bound=BOUND,
                                  session=session)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        if session:  # the editing side, under the session's token
            session.port = self.httpd.server_address[1]
            self.url = session.address
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(BOUND)


class EditingServer:
    """The pages' editing server started by a command of the project (by default
    `./run.sh --web --serve`), in a process group of its own, at the address it prints
    with the launch's token (url). Closed by SIGTERM, as an interrupted user closes it;
    what it printed is in output."""

    def __init__(self, command=None, bound=10 * BOUND, env=None):
        self.process = subprocess.Popen(
            command or [os.path.join(ROOT, "run.sh"), "--web", "--serve"], cwd=ROOT,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True, env=env, text=True)
        self.output = ""
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        found = wait_until(lambda: re.search(r"(http://\S+/)index\.html", self.output)
                           or self.process.poll() is not None,
                           "the editing server's address", bound)
        if not isinstance(found, re.Match):
            raise AssertionError(f"the editing server ended: {self.output}")
        self.url = found[1]
        self.port = int(re.search(r":(\d+)/", self.url)[1])
        self.token = self.url.rstrip("/").rsplit("/", 1)[1]

    def _read(self):
        for line in self.process.stdout:
            self.output += line

    def close(self):
        """Ends the server and returns its status."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
        try:
            return self.process.wait(BOUND)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            return self.process.wait(BOUND)


class Browser:
    """Headless Chromium under chromedriver, in a process group of their own that is
    killed on close, or past `bound` seconds if the test never gets there; `extra`
    arguments for Chromium."""

    def __init__(self, bound=4 * LIFETIME, extra=()):
        self.profile = tempfile.mkdtemp(prefix="chromium-")
        self.service = Service(CHROMEDRIVER, popen_kw={"start_new_session": True})
        self.driver = webdriver.Chrome(service=self.service,
                                       options=chromium_options(self.profile, extra))
        self.driver.set_page_load_timeout(BOUND)
        self.driver.set_script_timeout(BOUND)
        self.watchdog = threading.Timer(bound, self.kill)
        self.watchdog.daemon = True
        self.watchdog.start()

    def kill(self):
        try:
            os.killpg(self.service.process.pid, signal.SIGKILL)
        except (ProcessLookupError, AttributeError):
            pass

    def close(self):
        self.watchdog.cancel()
        try:
            self.driver.quit()
        except WebDriverException:
            pass
        self.kill()
        try:
            self.service.process.wait(BOUND)
        except (subprocess.TimeoutExpired, AttributeError):
            pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def cdp(self, command, **parameters):
        """A command of Chromium's DevTools protocol, with its answer."""
        return self.driver.execute_cdp_cmd(command, parameters)

    def emulate(self, width, height, mobile=False, touch=False, scale=1):
        """Pages shown as on a screen of width x height CSS pixels: with mobile=True as
        a phone's browser lays them out (the viewport tag's page), with touch=True as
        on a touch screen; emulate(None, None) goes back to the window."""
        if width is None:
            self.cdp("Emulation.clearDeviceMetricsOverride")
            self.cdp("Emulation.setTouchEmulationEnabled", enabled=False)
            return
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height,
                 deviceScaleFactor=scale, mobile=mobile)
        self.cdp("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5)

    def throttle(self, kbits=None, latency=0):
        """The network as slow as `kbits` kbit/s each way with `latency` ms added to
        each request, or as it is when kbits is None."""
        self.cdp("Network.enable")
        rate = -1 if kbits is None else kbits * 1000 / 8  # bytes per second
        self.cdp("Network.emulateNetworkConditions", offline=False, latency=latency,
                 downloadThroughput=rate, uploadThroughput=rate)

    def screenshot(self, url, path, size=(1100, 900)):
        """What the page at url shows once its program has drawn, saved as a PNG."""
        self.driver.set_window_size(*size)
        page = Page(self, url)
        page.reach(page.swaps() + 2)
        self.driver.save_screenshot(path)
        return page


class Page(Watched):
    """One demo's page loaded in the browser: its program runs on the canvas."""

    def __init__(self, browser, url, name=None):
        self.browser, self.driver = browser, browser.driver
        self.name = name or url.rsplit("/", 1)[-1].split(".")[0]
        self.seen = None
        self.driver.get(url)
        wait_until(lambda: self.script("return !!window.demo"), f"the page of {self.name}")

    def wait(self, promise, *args):
        """The value a promise of the page's script resolves to (the script returns
        it), or an AssertionError with what it was rejected with."""
        outcome = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "Promise.resolve((() => {" + promise + "})(...arguments))"
            ".then((value) => done({value}), (error) => done({error: String(error)}));",
            *args)
        if "error" in outcome:
            raise AssertionError(f"{self.name}: {outcome['error']}")
        return outcome.get("value")

    # --- the editor beside the program ---------------------------------------------

    def editor(self):
        """Waits for the editor: "editable" through the editing server, else
        "read-only"."""
        wait_until(lambda: self.script("return !!(window.demo && window.demo.editor);"),
                   f"the editor of {self.name}")
        return self.wait("return window.demo.editor;")

    def source(self, tab):
        self.editor()
        return self.script("return window.demo.source(arguments[0]);", tab)

    def edit(self, tab, text):
        """Puts a file's text in the editor, as if typed."""
        self.editor()
        self.script("window.demo.edit(arguments[0], arguments[1]);", tab, text)

    def problems(self):
        """The messages the editor shows at their lines: file, line, severity,
        message."""
        self.editor()
        return self.script("return window.demo.problems();")

    def run(self):
        """Run: the build's outcome (ok, messages, log); once it built, the page of its
        program is loaded in this one's place."""
        self.editor()
        outcome = self.wait("return window.demo.run();")
        if outcome.get("ok"):
            path = outcome["page"]
            wait_until(lambda: self.script(
                "return location.pathname === arguments[0] && !!window.demo &&"
                "!!window.demo.editor;", path), f"the page of build {outcome['build']}")
            self.seen = None
        return outcome

    def check(self, exercise):
        """Check: the checker's verdict on the exercise."""
        self.editor()
        return self.wait("return window.demo.check(arguments[0]);", exercise)

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def state(self):
        return self.script("const d = window.demo; return {status: d.status, frames: "
                           "d.frames(), stdout: d.stdout, stderr: d.stderr, exitFrame: "
                           "d.exitFrame, keyFrame: d.keyFrame, closeFrame: d.closeFrame};")

    def swaps(self):
        return self.script("return window.demo.frames();")

    def running(self):
        return self.script("return window.demo.status === null;")

    def reach(self, count):
        """Waits until the program has drawn `count` frames in all."""
        def reached():
            state = self.state()
            assert state["status"] is None, f"{self.name} ended: {self.outcome()}"
            return state["frames"] >= count
        wait_until(reached, f"frame {count} of {self.name}")

    def window(self):
        """The canvas, once the program runs, with the keyboard focus."""
        wait_until(lambda: self.swaps() > 0 or not self.running(),
                   f"the first frame of {self.name}")
        canvas = self.driver.find_element(By.ID, "canvas")
        self.script("arguments[0].focus();", canvas)
        return canvas

    def screenshot(self, root=False):
        """The canvas's pixels as an RGB image, read back from its WebGL drawing buffer,
        which keeps the last frame drawn."""
        data = self.script(BASE64 + """
            const gl = Module.ctx, w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
            const pixels = new Uint8Array(w * h * 4);
            gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
            return [w, h, base64(pixels)];""")
        width, height, pixels = data
        image = Image.frombytes("RGBA", (width, height), base64.b64decode(pixels))
        self.seen = image.transpose(Image.Transpose.FLIP_TOP_BOTTOM).convert("RGB")
        return self.seen

    def keys(self, *names, action="key", focus=True):
        """Real key events through WebDriver into the canvas, given the focus first
        unless focus=False: each key pressed and released, or only pressed ("keydown")
        or released ("keyup"); "Control+a" presses a while Control is held."""
        if focus:
            self.window()
        actions = ActionChains(self.driver)
        for name in names:
            chord = [KEYS[part] for part in name.split("+")]
            if action in ("key", "keydown"):
                for key in chord:
                    actions.key_down(key)
            if action in ("key", "keyup"):
                for key in reversed(chord):
                    actions.key_up(key)
        actions.perform()

    def text(self, id):
        """The text of the page's element of that id, or None where it is hidden."""
        return self.script("const e = document.getElementById(arguments[0]);"
                           "return e.hidden ? null : e.textContent;", id)

    def problem(self):
        """What the page says keeps the program from starting or running, once it says
        something."""
        return wait_until(lambda: self.script("return window.demo.problem;"),
                          f"{self.name}'s page to say what went wrong")

    def focused(self):
        """The id (or tag name) of the element that has the keyboard focus."""
        return self.script("const e = document.activeElement; return e.id || e.tagName;")

    def touch(self, selector, action):
        """A finger put down on the middle of the element ("start") or lifted from it
        ("end"), as a touch screen sends it."""
        x, y = self.script("const r = document.querySelector(arguments[0])"
                           ".getBoundingClientRect(); return [r.x + r.width / 2, "
                           "r.y + r.height / 2];", selector)
        points = [{"x": x, "y": y}] if action == "start" else []
        self.browser.cdp("Input.dispatchTouchEvent",
                         type="touchStart" if action == "start" else "touchEnd",
                         touchPoints=points)

    def close_window(self):
        """Clicks the page's Close button."""
        self.driver.find_element(By.ID, "close").click()

    def finish(self):
        """Waits for the program to end; the page shows its status."""
        wait_until(lambda: not self.running(), f"{self.name} to end", LIFETIME)
        return self.outcome()

    def outcome(self):
        state = self.state()
        return Outcome(state["status"], state["stdout"], state["stderr"])

    def ticks(self, count):
        """Waits for `count` of the browser's animation frames to pass."""
        self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            let left = arguments[0];
            const tick = () => (--left > 0 ? requestAnimationFrame(tick) : done());
            requestAnimationFrame(tick);""", count)

    def probe(self):
        """The report of the next frame the page's program draws, recorded beneath it
        (window.demo.probe()), as plain data."""
        return self.driver.execute_async_script(
            "window.demo.probe().then(arguments[arguments.length - 1]);")

    def saved(self):
        """The bytes of the last archivo.png the page has shown, or None."""
        data = self.script(BASE64 + "const d = window.demo.saved; return d && base64(d);")
        return base64.b64decode(data) if data else None

    def picture_shown(self):
        """The archivo.png the page shows, as the browser decoded it, and its link."""
        link = self.driver.find_element(By.ID, "download")
        return link.get_attribute("download"), link.get_attribute("href")


def site_copy(folder, leave_out=()):
    """A copy of the built pages in folder, less the files named."""
    shutil.copytree(SITE, folder, dirs_exist_ok=True,
                    ignore=lambda _, names: [name for name in names if name in leave_out])
    return folder


def png_image(data):
    return Image.open(io.BytesIO(data))
