# SPDX-License-Identifier: MIT
"""The editing side of the pages' server (serve.py --edit): a demo's page sends the
learner's sources, the server builds them for the browser in a scratch folder against
the platform layer and libraries the build made, and the page restarts the program
from that build; it saves a file back into the checkout, and checks an exercise.

Everything it serves and does is under /<token>/, the launch's own secret:
  GET  /<token>/<file>                   the site's pages and programs
  GET  /<token>/run/<build>/<file>       the same, with the build's .js and .wasm
  GET  /<token>/edit/session?demo=NAME   the demo's files, their text and version
  POST /<token>/edit/build               {demo, files: {tab: text}}: the build's messages
  POST /<token>/edit/save                {demo, tab, text, version}: the file written
  POST /<token>/edit/check               {demo, exercise, files}: the checker's verdict

The rules every request meets, in one place (refusal):
  - 403 for a Host other than the loopback address printed, a path without the token,
    an Origin other than the server's own, or a request another site's page made;
  - 400 for a demo or file name that is not registered for the demo (so no "../", no
    absolute path), or a file of the checkout that is, or lies under, a symbolic link;
  - 411 without a length, 413 for a body over 256 KiB;
  - 429 while another build or check runs (one at a time);
  - each build and check ends after 60 s with its whole process group, under a memory
    limit, in a sandbox (bubblewrap, where it works) that sees the checkout read-only
    and may write only its own scratch folder, which is removed afterwards.
Nothing is written outside the scratch folders but the named file on Save."""

import base64
import concurrent.futures
import errno
import hashlib
import itertools
import json
import os
import re
import resource
import secrets
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from collections import OrderedDict

MAX_BODY = 256 * 1024  # bytes of a request's body
BOUND = 60  # seconds a build or a check may take
# bytes of data (heap, anonymous mappings, stacks) for each process of a build or check;
# not of address space, which Mesa's threads and JIT reserve in gigabytes on a machine
# of many cores without using it
MEMORY = 2 << 30
KEPT_BUILDS = 8  # builds whose programs stay served
KEPT_OBJECTS = 64  # objects compiled from the learner's sources, kept for the next Run
LOG = 64 * 1024  # characters of the compiler's words sent back
OPTIMISE = "-O0"  # built for speed of building, not for size
DIAGNOSTIC = re.compile(r"^(?P<file>[^:\n]+):(?P<line>\d+):(?P<column>\d+): "
                        r"(?P<severity>fatal error|error|warning|note): (?P<text>.*)$",
                        re.M)


ECHO = re.compile(r"^em\+\+: error: '.*' failed \(returned \d+\)$")


class Refused(Exception):
    """A request the server does not carry out: its HTTP status and why."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status, self.message = status, message


def digest(data):
    return hashlib.sha256(data).hexdigest()


# --- the sandbox ----------------------------------------------------------------------

def bubblewrap_works():
    """Whether bubblewrap can make a sandbox here (it needs user namespaces, or root)."""
    if not shutil.which("bwrap"):
        return False
    try:
        return subprocess.run(["bwrap", "--ro-bind", "/", "/", "--unshare-all",
                               "--die-with-parent", "true"], capture_output=True,
                              timeout=BOUND).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def limit_memory():
    """In the child, before it runs the command: the memory limit."""
    resource.setrlimit(resource.RLIMIT_DATA, (MEMORY, MEMORY))


def sandboxed(command, scratch, bubblewrap, own_tmp=False, root=None):
    """The command as the sandbox runs it: the whole file system read-only but scratch
    (and, with own_tmp, a /tmp of its own, where an X server puts its socket, with the
    checkout `root` still seen there, read-only, where it lies in /tmp), no network, in
    scratch."""
    if not bubblewrap:
        return command
    tmp = ["--tmpfs", "/tmp"] if own_tmp else []
    if own_tmp and root:
        tmp += ["--ro-bind", root, root]
    return ["bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", *tmp,
            "--bind", scratch, scratch, "--unshare-all", "--die-with-parent",
            "--chdir", scratch, "--setenv", "TMPDIR", scratch, "--", *command]


def run_bounded(command, scratch, bubblewrap, deadline, env=None, own_tmp=False,
                apart=False, root=None):
    """Runs a command in the sandbox, in a process group of its own that is killed
    whole at the deadline (time.monotonic()). Returns (status, output), status None when
    it was killed; with apart, (status, standard output, standard error)."""
    process = subprocess.Popen(sandboxed(command, scratch, bubblewrap, own_tmp, root),
                               cwd=scratch, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE if apart else subprocess.STDOUT,
                               start_new_session=True, preexec_fn=limit_memory, env=env)
    try:
        output, errors = process.communicate(timeout=max(0, deadline - time.monotonic()))
        status = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, errors = process.communicate()
        status = None
    said = [stream.decode(errors="replace") for stream in (output, errors or b"")]
    return (status, *said) if apart else (status, said[0])


# --- what the build made ------------------------------------------------------------

def compile_commands(build):
    """Each source's compile command from the build's compile_commands.json, by its
    absolute path, with its response files read in: (folder, arguments)."""
    with open(os.path.join(build, "compile_commands.json")) as file:
        entries = json.load(file)
    commands = {}
    for entry in entries:
        arguments = []
        for argument in shlex.split(entry["command"]):
            if argument.startswith("@"):
                with open(os.path.join(entry["directory"], argument[1:])) as response:
                    arguments += shlex.split(response.read())
            else:
                arguments.append(argument)
        commands[os.path.normpath(entry["file"])] = (entry["directory"], arguments)
    return commands


def link_options(options):
    """A target's link options as the compiler takes them: CMake's "SHELL:" ones split
    as a shell would, its "LINKER:" ones given to the linker."""
    taken = []
    for option in options:
        if option.startswith("SHELL:"):
            taken += shlex.split(option[len("SHELL:"):])
        elif option.startswith("LINKER:"):
            taken.append("-Wl," + option[len("LINKER:"):])
        elif option:
            taken.append(option)
    return taken


class Session:
    """One launch of the editing server: its token and address, the build's manifest,
    the builds it serves, and the one build or check that may run."""

    def __init__(self, site, build, port=0, checkout=None, bound=BOUND):
        self.site, self.build, self.bound = site, build, bound
        with open(os.path.join(build, "editing.json")) as file:
            manifest = json.load(file)
        self.root, self.demos = manifest["root"], manifest["demos"]
        self.checkout = checkout or self.root  # where the files are read and saved
        self.commands = compile_commands(build)
        self.token = secrets.token_urlsafe(18)
        self.port = port
        self.bubblewrap = bubblewrap_works()
        self.busy = threading.Lock()
        self.builds = OrderedDict()  # id: {file name: bytes}
        self.numbers = itertools.count(1)
        self.objects = OrderedDict()  # digest of a compile's inputs: the object it made
        self.scratch = tempfile.mkdtemp(prefix="opengl-demos-edit-")
        tools = os.path.join(self.root, "tools")  # the exercises' definitions and checker
        if tools not in sys.path:
            sys.path.append(tools)

    @property
    def host(self):
        return f"127.0.0.1:{self.port}"

    @property
    def address(self):
        return f"http://{self.host}/{self.token}/"

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    # --- the rules ----------------------------------------------------------------------

    def refusal(self, method, path, headers):
        """Raises Refused(403) for a request that did not come from the launch's own
        pages, or through its printed address; returns the path below the token."""
        if headers.get("Host") != self.host:
            raise Refused(403, f"This server answers only at {self.host}.")
        origin = headers.get("Origin")
        if origin is not None and origin != f"http://{self.host}":
            raise Refused(403, "Requests from other sites' pages are refused.")
        if headers.get("Sec-Fetch-Site", "same-origin") not in ("same-origin", "none"):
            raise Refused(403, "Requests from other sites' pages are refused.")
        if method == "POST" and origin is None:
            raise Refused(403, "A change must come from the server's own pages.")
        prefix = f"/{self.token}/"
        if not secrets.compare_digest(path[:len(prefix)].encode(), prefix.encode()):
            raise Refused(403, "This address is not the one the server printed at its "
                               "launch: open that one (./run.sh --web --serve prints it).")
        return path[len(prefix):]

    def demo(self, name):
        if not isinstance(name, str) or name not in self.demos:
            raise Refused(400, f"{name!r} is not a demo.")
        return self.demos[name]

    def registered(self, demo, tab):
        """The checkout's path of one of the demo's files, by its tab's name; the file
        must be no symbolic link, nor lie in a folder that is one."""
        for file in self.demo(demo)["files"]:
            if file["tab"] == tab:
                path = os.path.join(self.checkout, file["path"])
                if os.path.realpath(path) != os.path.join(os.path.realpath(self.checkout),
                                                          file["path"]):
                    raise Refused(400, f"{tab} is a symbolic link in the checkout.")
                return path
        raise Refused(400, f"{tab!r} is not one of {demo}'s files.")

    def files(self, demo, sent):
        """The texts of the demo's files, the ones sent in place of the checkout's."""
        if not isinstance(sent, dict) or not all(isinstance(text, str)
                                                 for text in sent.values()):
            raise Refused(400, "The files must be sent as {name: text}.")
        for tab in sent:
            self.registered(demo, tab)
        texts = {}
        for file in self.demo(demo)["files"]:
            if file["tab"] in sent:
                texts[file["path"]] = sent[file["tab"]].encode()
            else:
                with open(self.registered(demo, file["tab"]), "rb") as source:
                    texts[file["path"]] = source.read()
        return texts

    # --- the session, Save ----------------------------------------------------------

    def session(self, demo):
        files = []
        for file in self.demo(demo)["files"]:
            with open(self.registered(demo, file["tab"]), "rb") as source:
                data = source.read()
            files.append({"tab": file["tab"], "text": data.decode(errors="replace"),
                          "version": digest(data)})
        return {"editable": True, "root": f"/{self.token}/", "files": files,
                "sandbox": "bubblewrap" if self.bubblewrap else None,
                "exercises": self.exercises(demo)}

    def save(self, demo, tab, text, version):
        """Writes the file in place of the checkout's, unless the checkout's is not the
        version the page loaded."""
        path = self.registered(demo, tab)
        if not isinstance(text, str):
            raise Refused(400, "The text must be a string.")
        with open(path, "rb") as source:
            if digest(source.read()) != version:
                raise Refused(409, f"{tab} has changed on disk since the page loaded "
                                   "it: Download your version, reload, and merge.")
        data = text.encode()
        with open(path, "wb") as target:
            target.write(data)
        return {"saved": tab, "version": digest(data)}

    # --- Run's build ------------------------------------------------------------------

    def run_build(self, demo, sent):
        """Builds the demo from the sent files for the browser; its program is served
        under run/<id>/ once it links."""
        entry = self.demo(demo)
        texts = self.files(demo, sent)
        if not self.busy.acquire(blocking=False):
            raise Refused(429, "Another build or check is running: try again when it "
                               "ends.")
        scratch = tempfile.mkdtemp(dir=self.scratch)
        try:
            return self._build(demo, entry, texts, scratch, time.monotonic() + self.bound)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
            self.busy.release()

    def _compile_command(self, path, scratch):
        """The build's command for one source, for the scratch copy: its headers from
        the copies, the project's warnings shown but not fatal."""
        folder, arguments = self.commands[os.path.join(self.root, path)]
        command = []
        rest = iter(arguments)
        for argument in rest:
            if argument == "-o":
                command += ["-o", os.path.join(scratch, "obj", path + ".o")]
                next(rest)
            elif argument == "-c":
                command += ["-c", os.path.join(scratch, "src", path)]
                next(rest)
            elif argument == "-Werror" or re.fullmatch(r"-O[0-3sz]", argument):
                continue
            elif argument.startswith("-I"):
                included = os.path.normpath(os.path.join(folder, argument[2:]))
                inside = os.path.relpath(included, self.root)
                if not inside.startswith(("..", "platform")) and os.path.isdir(
                        os.path.join(scratch, "src", inside)):
                    included = os.path.join(scratch, "src", inside)
                command.append("-I" + included)
            else:
                command.append(argument)
        return command + [OPTIMISE, "-fno-color-diagnostics"]

    def _reused(self, path, texts, headers_changed):
        """The build's own object for a source the learner left as it is in the sources
        the build compiled, where the object is newer than that file."""
        compiled = os.path.join(self.root, path)
        folder, arguments = self.commands[compiled]
        built = os.path.join(folder, arguments[arguments.index("-o") + 1])
        try:
            with open(compiled, "rb") as file:
                same = file.read() == texts[path]
            fresh = os.path.getmtime(built) >= os.path.getmtime(compiled)
        except OSError:
            return None
        return built if same and fresh and not headers_changed else None

    def _build(self, demo, entry, texts, scratch, deadline):
        headers_changed = False
        for path, data in texts.items():
            os.makedirs(os.path.dirname(os.path.join(scratch, "src", path)), exist_ok=True)
            with open(os.path.join(scratch, "src", path), "wb") as file:
                file.write(data)
            if not path.endswith(".cpp"):
                try:
                    with open(os.path.join(self.root, path), "rb") as file:
                        headers_changed |= file.read() != data
                except OSError:
                    headers_changed = True
        headers = b"".join(data for path, data in sorted(texts.items())
                           if not path.endswith(".cpp"))
        objects, compiles = [], []
        for path in texts:
            if not path.endswith(".cpp"):
                continue
            built = self._reused(path, texts, headers_changed)
            command = self._compile_command(path, scratch)
            key = digest(headers + texts[path] + json.dumps(
                [argument.replace(scratch, "") for argument in command]).encode())
            target = os.path.join(scratch, "obj", path + ".o")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if built:
                objects.append(built)
            elif key in self.objects:
                with open(target, "wb") as file:
                    file.write(self.objects[key])
                objects.append(target)
            else:
                compiles.append((path, command, key, target))
                objects.append(target)
        env = dict(os.environ, NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
        log, failed, timed_out = [], False, False
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            runs = [(path, key, target, pool.submit(run_bounded, command, scratch,
                                                    self.bubblewrap, deadline, env))
                    for path, command, key, target in compiles]
            for path, key, target, run in runs:
                status, output = run.result()
                log.append(output)
                if status is None:
                    timed_out = True
                elif status != 0:
                    failed = True
                else:
                    with open(target, "rb") as file:
                        self.objects[key] = file.read()
                    while len(self.objects) > KEPT_OBJECTS:
                        self.objects.popitem(last=False)
        compiled = time.monotonic()
        linked = False
        if not failed and not timed_out:
            out = os.path.join(scratch, "out")
            os.makedirs(out)
            program = os.path.join(out, demo + ".js")
            command = ["em++", *link_options(entry["link_options"]), OPTIMISE, *objects,
                       "-o", program, *entry["link_with"]]
            status, output = run_bounded(command, scratch, self.bubblewrap, deadline, env)
            log.append(output)
            timed_out = status is None
            linked = status == 0
        text = "".join(line for line in "".join(log).splitlines(keepends=True)
                       if not ECHO.match(line))  # em++ repeats the command that failed
        text = text.replace(os.path.join(scratch, "src") + "/", "")
        if len(text) > LOG:
            text = text[:LOG] + "\n… (the rest left out)\n"
        result = {"ok": linked, "messages": self.messages(demo, text), "log": text,
                  "timed_out": timed_out, "compiled": len(compiles),
                  "seconds": {"compile": compiled - started,
                              "link": time.monotonic() - compiled}}
        if timed_out:
            result["log"] += (f"\nThe build took longer than {self.bound} s and was ended; "
                              "the program that was running goes on.\n")
        if linked:
            number = str(next(self.numbers))
            self.builds[number] = {}
            for name in os.listdir(out):
                with open(os.path.join(out, name), "rb") as file:
                    self.builds[number][name] = file.read()
            while len(self.builds) > KEPT_BUILDS:
                self.builds.popitem(last=False)
            result["build"] = number
            result["page"] = f"/{self.token}/run/{number}/{demo}.html"
        return result

    def messages(self, demo, text):
        """The compiler's diagnostics, each at its tab's name and line."""
        tabs = {file["path"]: file["tab"] for file in self.demo(demo)["files"]}
        found = []
        for match in DIAGNOSTIC.finditer(text):
            path = os.path.normpath(match["file"])
            found.append({"file": tabs.get(path, path), "line": int(match["line"]),
                          "column": int(match["column"]),
                          "severity": match["severity"].replace("fatal ", ""),
                          "text": match["text"]})
        return found

    # --- Check ----------------------------------------------------------------------

    def exercises(self, demo):
        """The demo's exercises, from the definitions ./exercise.sh reads, where the
        checkout has them: name, task, hints."""
        try:
            from exercise import exercises
        except ImportError:
            return []
        return [{"name": exercise.name, "task": exercise.task,
                 "hints": list(exercise.hints)}
                for exercise in exercises.every() if exercise.demo == demo]

    def check(self, demo, exercise, sent):
        """The exercises' own checker on the sent sources: its verdict, its words and
        its pictures (yours, expected, difference) as data: URLs."""
        texts = self.files(demo, sent)
        if exercise not in [known["name"] for known in self.exercises(demo)]:
            raise Refused(400, f"{exercise!r} is not one of {demo}'s exercises.")
        if not self.busy.acquire(blocking=False):
            raise Refused(429, "Another build or check is running: try again when it "
                               "ends.")
        scratch = tempfile.mkdtemp(dir=self.scratch)
        try:
            return self._check(exercise, texts, scratch, time.monotonic() + self.bound)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
            self.busy.release()

    def _check(self, exercise, texts, scratch, deadline):
        sources = os.path.join(scratch, "sources")
        for path, data in texts.items():
            os.makedirs(os.path.dirname(os.path.join(sources, path)), exist_ok=True)
            with open(os.path.join(sources, path), "wb") as file:
                file.write(data)
        builds = os.path.join(self.scratch, "check")  # kept for the next check
        os.makedirs(builds, exist_ok=True)
        env = dict(os.environ, PYTHONPATH=os.path.join(self.root, "tools"))
        status, output, errors = run_bounded(
            ["/usr/bin/python3", "-m", "exercise", "check", exercise, "--sources", sources,
             "--json", "--build", builds], self.scratch, self.bubblewrap, deadline, env,
            own_tmp=True, apart=True, root=self.root)
        if status is None:
            return {"verdict": "not yet", "timed_out": True,
                    "says": [f"The check took longer than {self.bound} s and was ended."]}
        try:
            verdict = json.loads(output)
        except ValueError:
            return {"verdict": "not yet", "says": ["The checker failed: " +
                                                   (errors or output).strip()[-2000:]]}
        pictures = {}
        for name, path in verdict.get("pictures", {}).items():
            with open(path, "rb") as file:
                pictures[name] = ("data:image/png;base64," +
                                  base64.b64encode(file.read()).decode())
            os.remove(path)
        verdict["pictures"] = pictures
        return verdict


def launch(server, site, port, tries=50):
    """The editing server of the site's pages, from server(site, port, session), on
    the port asked for or, while it is taken, the next ones: (httpd, session)."""
    session = Session(site, os.path.dirname(site), port)
    for tried in range(port, port + tries):
        session.port = tried
        try:
            httpd = server(site, tried, session)
        except OSError as error:
            if error.errno != errno.EADDRINUSE or tried == port + tries - 1:
                session.close()
                raise
            continue
        session.port = httpd.server_address[1]
        return httpd, session


# --- the requests ---------------------------------------------------------------------

def handler(base, session):
    """The handler class of serve.py (base) with the editing side: every request through
    the rules first; the site's files, and the builds' programs, under the token."""
    class Editing(base):
        def refuse(self, refused):
            body = json.dumps({"error": refused.message}).encode()
            self.send_response(refused.status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def answer(self, value):
            body = json.dumps(value).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def below_token(self):
            url = urllib.parse.urlsplit(self.path)
            return session.refusal(self.command, url.path, self.headers), url.query

        def do_GET(self):
            try:
                path, query = self.below_token()
                found = re.fullmatch(r"run/(\w+)/(.*)", path)
                if found:  # a build's page: the site, with the build's program
                    path = found[2]
                    built = session.builds.get(found[1], {})
                    if path in built:
                        return self.send_built(built[path], path)
                if path == "edit/session" and self.command == "GET":
                    demo = urllib.parse.parse_qs(query).get("demo", [None])[0]
                    return self.answer(session.session(demo))
                if path.startswith("edit/"):
                    raise Refused(404, "No such request.")
                self.path = "/" + path + ("?" + query if query else "")
            except Refused as refused:
                return self.refuse(refused)
            if self.command == "GET":
                super().do_GET()
            else:
                super().do_HEAD()

        do_HEAD = do_GET

        def send_built(self, data, name):
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(name))
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(data)

        def do_POST(self):
            try:
                path, _ = self.below_token()
                length = self.headers.get("Content-Length")
                if length is None or not length.isdigit():
                    raise Refused(411, "A request's body must say its length.")
                if int(length) > MAX_BODY:
                    raise Refused(413, f"A request's body may be {MAX_BODY // 1024} KiB "
                                       "at most.")
                try:
                    request = json.loads(self.rfile.read(int(length)))
                    assert isinstance(request, dict)
                except (ValueError, AssertionError):
                    raise Refused(400, "A request's body must be a JSON object.")
                demo = request.get("demo")
                session.demo(demo)
                if path == "edit/build":
                    return self.answer(session.run_build(demo, request.get("files", {})))
                if path == "edit/save":
                    return self.answer(session.save(demo, request.get("tab"),
                                                    request.get("text"),
                                                    request.get("version")))
                if path == "edit/check":
                    return self.answer(session.check(demo, request.get("exercise"),
                                                     request.get("files", {})))
                raise Refused(404, "No such request.")
            except Refused as refused:
                self.close_connection = True
                return self.refuse(refused)
            except OSError as error:  # the checkout or the scratch folder failed it
                return self.refuse(Refused(500, f"The server could not do it: {error}"))

        def list_directory(self, path):
            self.send_error(404)
    return Editing
