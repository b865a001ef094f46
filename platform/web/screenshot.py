#!/usr/bin/python3
"""screenshot.py PROGRAM FILE: serves the browser build's pages on 127.0.0.1, opens
PROGRAM's page in headless Chromium, waits until its program has drawn, and saves what
the page shows as a PNG. Ends with status 1, saying why, when the program ends first."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e"))
from browser import SITE, Browser, Server  # noqa: E402

name, path = sys.argv[1:3]
server, browser = Server(SITE), Browser(bound=300)
try:
    page = browser.screenshot(f"{server.url}{name}.html", path, size=(1500, 1000))
except AssertionError as error:
    sys.exit(f"{name}'s page shows no frame: {error}")
finally:
    browser.close()
    server.close()
