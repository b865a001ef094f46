#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""serve.py [FOLDER] [--port PORT] [--edit] [--open PAGE]: serves the browser build's
pages (build-web/site unless another folder is named) on 127.0.0.1 only, until
interrupted. With --edit the pages' editors build and save the sources too
(editing.py), at an address with the launch's token, on PORT or, when it is taken, the
next free one. --open opens the browser on PAGE (xdg-open, else chromium)."""

import argparse
import gzip
import http.server
import io
import os
import shutil
import signal
import subprocess
import sys
import threading

import editing

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../build-web/site")
COMPRESSED = {".html", ".js", ".css", ".wasm", ".cpp", ".svg"}  # what gzip makes smaller


class Gzipped:
    """Each file's gzipped bytes, made once for each version of the file."""

    def __init__(self):
        self.made, self.lock = {}, threading.Lock()

    def __call__(self, path):
        stat = os.stat(path)
        key = (path, stat.st_mtime_ns, stat.st_size)
        with self.lock:
            if key not in self.made:
                with open(path, "rb") as file:
                    self.made[key] = gzip.compress(file.read(), 9, mtime=0)
            return self.made[key]


def accepts_gzip(header):
    """Whether an Accept-Encoding header takes gzip (and does not refuse it, q=0)."""
    for coding in (header or "").split(","):
        name, _, parameters = coding.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            return parameters.replace(" ", "") not in ("q=0", "q=0.0", "q=0.00", "q=0.000")
    return False


def handler(folder, full_screen=True, bound=60, compress=True):
    """Serves folder's files, .wasm as application/wasm, never cached, gzipped where the
    browser accepts it and compress is true; with full_screen=False under a permissions
    policy that forbids full screen, as a site may. A connection silent for `bound`
    seconds is dropped."""
    gzipped = Gzipped()

    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                          ".wasm": "application/wasm", ".js": "text/javascript",
                          ".cpp": "text/plain; charset=utf-8", ".svg": "image/svg+xml"}
        timeout = bound

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def send_head(self):
            path = self.translate_path(self.path)
            if (not compress or not os.path.isfile(path)
                    or os.path.splitext(path)[1] not in COMPRESSED
                    or not accepts_gzip(self.headers.get("Accept-Encoding"))):
                return super().send_head()
            body = gzipped(path)
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            return io.BytesIO(body)

        def end_headers(self):
            self.send_header("Cache-Control", "no-store")
            self.send_header("Vary", "Accept-Encoding")
            if not full_screen:
                self.send_header("Permissions-Policy", "fullscreen=()")
            super().end_headers()

        def log_message(self, *args):
            pass
    return Handler


def server(folder, port=0, session=None, **options):
    """The server of folder's pages; with the editing side of session."""
    served = handler(folder, **options)
    if session:
        served = editing.handler(served, session)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), served)
    httpd.daemon_threads = True
    return httpd


def open_browser(address):
    """The user's browser on address, on its own; False where there is none."""
    for command in ("xdg-open", "chromium"):
        if shutil.which(command):
            subprocess.Popen([command, address], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
            return True
    return False


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", nargs="?", default=SITE)
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--edit", action="store_true")
    parser.add_argument("--open", metavar="PAGE")
    arguments = parser.parse_args()
    folder = os.path.abspath(arguments.folder)
    if arguments.edit:
        httpd, session = editing.launch(server, folder, arguments.port)
        address = session.address + "index.html"
    else:
        httpd, session = server(folder, arguments.port), None
        address = f"http://127.0.0.1:{httpd.server_address[1]}/"
    print(f"The demos' pages{', editable' if session else ''}: {address} "
          "(Ctrl-C ends the server)", flush=True)
    if arguments.open is not None:
        page = address.rsplit("/", 1)[0] + "/" + arguments.open
        print(f"{'Opening' if open_browser(page) else 'No browser found to open'} {page}",
              flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))  # its scratch folder goes too
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        if session:
            session.close()
