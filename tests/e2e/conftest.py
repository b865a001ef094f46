import pytest

from harness import Display, Program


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


@pytest.fixture(scope="module")
def wide_display():
    """A screen of other proportions than the window's."""
    server = Display(size="1280x720x24")
    yield server
    server.close()


@pytest.fixture
def run(display, tmp_path):
    """Starts demos, on the display unless another is named; whatever is still running
    afterwards is killed."""
    started = []

    def start(name, on=None, **options):
        options.setdefault("cwd", str(tmp_path))
        program = Program(on or display, name, **options)
        started.append(program)
        return program

    yield start
    for program in started:
        program.kill()
