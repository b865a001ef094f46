#!/usr/bin/python3
"""serve.py [FOLDER] [--port PORT]: serves the browser build's pages (build-web/site
unless another folder is named) on 127.0.0.1 only, until interrupted."""

import argparse
import http.server
import os

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../build-web/site")


def handler(folder, full_screen=True, bound=60):
    """Serves folder's files, .wasm as application/wasm, never cached; with
    full_screen=False under a permissions policy that forbids full screen, as a site may.
    A connection silent for `bound` seconds is dropped."""
    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                          ".wasm": "application/wasm", ".js": "text/javascript"}
        timeout = bound

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def end_headers(self):
            self.send_header("Cache-Control", "no-store")
            if not full_screen:
                self.send_header("Permissions-Policy", "fullscreen=()")
            super().end_headers()

        def log_message(self, *args):
            pass
    return Handler


def server(folder, port=0, **options):
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler(folder, **options))
    httpd.daemon_threads = True
    return httpd


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", nargs="?", default=SITE)
    parser.add_argument("--port", type=int, default=8000)
    arguments = parser.parse_args()
    httpd = server(os.path.abspath(arguments.folder), arguments.port)
    print(f"The demos' pages: http://127.0.0.1:{httpd.server_address[1]}/ "
          "(Ctrl-C ends the server)", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
