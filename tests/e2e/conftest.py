import pytest

from harness import Display


@pytest.fixture(scope="module")
def display(request):
    """An X server with GLX and a window manager, shared by a module's tests; started
    with the module's XVFB_ARGS, if it has them."""
    server = Display(*getattr(request.module, "XVFB_ARGS", ()))
    yield server
    server.close()


@pytest.fixture(scope="module")
def display_without_glx():
    server = Display("-extension", "GLX", wm=False)
    yield server
    server.close()


@pytest.fixture
def run(display, tmp_path):
    """Starts demos on the display; whatever is still running afterwards is killed."""
    started = []

    def start(name, **options):
        from harness import Program
        options.setdefault("cwd", str(tmp_path))
        program = Program(display, name, **options)
        started.append(program)
        return program

    yield start
    for program in started:
        program.kill()
