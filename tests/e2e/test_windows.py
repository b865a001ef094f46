# SPDX-License-Identifier: MIT
"""The Windows zip's programs under Wine, unpacked into a folder that the pinned
locale's ANSI code page cannot spell, on an X server with a window manager as the
desktop programs are, judged by the desktop tests' own checks: each demo's picture, the
ways out, tinted_shapes' full screen, picture_quad's zoom, test picture and failures,
and the messages, which a message box shows and stdout.txt and stderr.txt keep beside
the .exe (or in %TEMP% when its folder is read-only). Then what the zip holds: the
resources of each .exe, README.txt, and the notices of everything linked in."""

import io
import os
import subprocess

import pytest

from drive.demos import DEMOS
from drive.display import Display
from drive.wine import (UNSPELLED, WINDOWS_BIN, WINDOWS_ZIP, WINE_LOCALE, WinePrefix,
                        WineProgram, unpack_windows_zip)
from notices import generator_fails_on, linked, uncovered
from pictures import BROKEN, put_picture, quadrant_picture
from shown import (HEIGHT, START_WIDTH, WIDTH, check_test_picture, first_frame,
                   quadrants_shown, saved_picture, steps, tinted_shapes_drawn, width,
                   wrong_pixels)
from steps import ENDINGS, end, handled, switch_there_and_back

XVFB_ARGS = ["-r"]  # X's key autorepeat off, as for tinted_shapes: a held key stays held
EVERY_DEMO = list(DEMOS)


@pytest.fixture(scope="module")
def prefix():
    """One Wine prefix for the module's programs; its Wine server ends with it."""
    made = WinePrefix()
    yield made
    made.close()


@pytest.fixture
def folder(tmp_path):
    """The zip unpacked into tmp_path/UNSPELLED: the folder that holds its programs."""
    return unpack_windows_zip(str(tmp_path / UNSPELLED))


@pytest.fixture
def demo_folder(folder):
    """Demos run in the unpacked zip's folder, as a double-click runs them."""
    return folder


@pytest.fixture
def launch(prefix, folder):
    """Demos start under Wine from the unpacked zip."""
    return lambda display, name, **options: WineProgram(display, prefix, name,
                                                        folder=folder, **options)


@pytest.fixture(scope="module")
def display_without_glx():
    """An X server without GLX, with the window manager that lets a user answer a
    message box."""
    with Display("-extension", "GLX") as server:
        yield server


def escape(program):
    """Escape ends the program with status 0 and no message."""
    program.keys("Escape")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")


def quadrant_picture_in(folder):
    quadrant_picture().save(os.path.join(folder, "opengl.png"))


def failed(program):
    """The outcome of a program that fails, once its message box, whose text it returns
    too, has been answered."""
    shown = program.dismiss_message_box()
    return program.finish(), shown


def check_said(outcome, stream, start, shown):
    """The one line that starts with start, in the stream named and in the message box,
    and nothing in the other stream."""
    said, other = ((outcome.stderr, outcome.stdout) if stream == "stderr"
                   else (outcome.stdout, outcome.stderr))
    assert (outcome.status, other) == (1, "")
    assert said.startswith(start) and said.endswith("\n") and said.count("\n") == 1
    assert len(said) > len(start) + 1
    assert shown.startswith(said.replace("\n", "\r\n"))
    return said


# --- the pictures --------------------------------------------------------------------

@pytest.mark.parametrize("name", EVERY_DEMO)
def test_each_demo_shows_its_picture(run, name):
    program = run(name)
    image = program.wait_for_picture(first_frame(name), "its picture")
    assert image.size == (WIDTH, HEIGHT)
    if name == "tinted_shapes":  # every pixel not on an edge
        assert wrong_pixels(image)[:10] == []


def test_picture_quad_shows_the_framed_part_upright_and_unmirrored(run, folder):
    quadrant_picture_in(folder)
    program = run("picture_quad")
    program.wait_for_picture(quadrants_shown, "the quadrants in their places")
    program.keys("Escape")
    assert program.finish().status == 0


# --- the ways out --------------------------------------------------------------------

@pytest.mark.parametrize("name", EVERY_DEMO)
@pytest.mark.parametrize("ending", ENDINGS)
def test_ending_a_demo_gives_status_0_and_says_nothing(run, folder, name, ending):
    program = run(name, messages=ending == "window closed")
    program.wait_for_picture(first_frame(name), "its picture")
    outcome = end(program, ending)
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", "")
    assert not os.path.exists(os.path.join(folder, "stdout.txt"))
    assert not os.path.exists(os.path.join(folder, "stderr.txt"))
    assert program.message_boxes() == []
    if ending.startswith("Escape"):  # it ends in the drain that takes the key
        assert program.swaps_after_escape() == 0
    else:  # the iteration that takes the close request draws once more
        assert program.swaps_after_close() == 1


# --- the keys of tinted_shapes and picture_quad --------------------------------------

def test_f11_fills_the_screen_and_f11_again_brings_the_window_back(run):
    program = run("tinted_shapes")
    switch_there_and_back(program)
    assert tinted_shapes_drawn(program.screenshot())
    escape(program)


def test_the_zoom_grows_while_up_is_held_and_shrinks_while_down_is(run, folder):
    quadrant_picture_in(folder)
    program = run("picture_quad")
    program.wait_for_picture(quadrants_shown, "the picture")
    program.keys("Up", action="keydown")
    program.wait_for_picture(lambda image: width(image) >= 1.2 * START_WIDTH, "growth",
                             frames=steps(0.2))
    program.keys("Up", action="keyup")
    handled(program)
    kept = program.screenshot()  # the release keeps the size reached
    handled(program)
    assert program.screenshot().tobytes() == kept.tobytes()
    program.keys("Down", action="keydown")
    program.wait_for_picture(lambda image: width(image) < 0.95 * width(kept), "shrinking",
                             frames=steps(0.1))
    program.keys("Down", action="keyup")
    escape(program)


def test_releasing_return_writes_the_test_picture(run, folder):
    quadrant_picture_in(folder)
    program = run("picture_quad")
    program.wait_for_picture(quadrants_shown, "the picture")
    program.keys("Return", action="keydown")  # nothing yet
    program.keys("Up", action="keydown")  # handled after the Return
    program.wait_for_picture(lambda image: width(image) >= 1.1 * START_WIDTH, "growth",
                             frames=steps(0.1))
    program.keys("Up", action="keyup")
    assert not os.path.exists(os.path.join(folder, "archivo.png"))
    program.keys("Return", action="keyup")
    check_test_picture(saved_picture(program), program.cwd)
    escape(program)


# --- the failures --------------------------------------------------------------------

@pytest.mark.parametrize("name", ["no file", "an empty file", "a truncated PNG",
                                  "floating-point colours"])
def test_a_picture_that_cannot_be_shown_ends_picture_quad_with_its_status(run, folder,
                                                                          name):
    make, status = BROKEN[name]
    os.remove(os.path.join(folder, "opengl.png"))
    put_picture(folder, make)
    program = run("picture_quad")
    outcome = program.finish()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (status, "", "")
    assert program.message_boxes() == []


def test_the_folder_is_one_that_the_pinned_code_page_cannot_spell(prefix):
    """The folder the programs run in, under the locale Wine is pinned to: a program that
    spelt its folder in the ANSI code page would lose its messages there."""
    answer = subprocess.run(
        ["wine", "reg", "query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage",
         "/v", "ACP"], env=dict(os.environ, WINEDEBUG="-all", **prefix.env),
        capture_output=True, text=True, timeout=120, check=True).stdout
    assert answer.split()[-1] == "1252", (WINE_LOCALE, answer)
    with pytest.raises(UnicodeEncodeError):
        UNSPELLED.encode("cp1252")


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_sdl_that_cannot_start_says_so_in_stderr_txt_and_a_message_box(run, folder, name):
    program = run(name, env={"SDL_VIDEODRIVER": "no_such_driver"})
    outcome, shown = failed(program)
    check_said(outcome, "stderr", "No se puede inicializar SDL: ", shown)
    assert shown.endswith(f"(Saved in Z:{folder})".replace("/", "\\"))


@pytest.mark.parametrize("name", EVERY_DEMO)
def test_a_window_that_cannot_open_says_so_in_stdout_txt_and_a_message_box(
        run, display_without_glx, name):
    outcome, shown = failed(run(name, on=display_without_glx))
    check_said(outcome, "stdout", 'No se puede definir el "video mode": ', shown)


def test_the_last_failure_stays_through_a_good_start(run, folder):
    outcome, _ = failed(run("blank_window", env={"SDL_VIDEODRIVER": "no_such_driver"}))
    said = outcome.stderr
    program = run("white_shapes")
    program.wait_for_picture(first_frame("white_shapes"), "its picture")
    program.keys("Escape")
    outcome = program.finish()  # read beside the .exe: the failure's, unchanged
    assert (outcome.status, outcome.stdout, outcome.stderr) == (0, "", said)
    assert program.message_boxes() == []


def test_a_read_only_folder_sends_the_messages_to_the_temporary_folder(run, folder,
                                                                        prefix):
    """The folder, bound read-only in a mount namespace of the program's own (root
    writes anywhere otherwise), with a Wine server started there."""
    windows_path, unix_path = prefix.temporary_folder()
    temporary = os.path.join(unix_path, "tinted_shapes")
    subprocess.run(["rm", "-rf", temporary], check=True)
    prefix.end_server()
    read_only = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && '
                 'exec "$@"', folder]
    if os.geteuid() != 0:
        os.chmod(folder, 0o555)
        read_only = []
    try:
        program = run("tinted_shapes", env={"SDL_VIDEODRIVER": "no_such_driver"},
                      wrapper=read_only)
        outcome, shown = failed(program)
    finally:
        os.chmod(folder, 0o755)
        prefix.end_server()
    assert (outcome.status, outcome.stdout, outcome.stderr) == (1, "", "")
    assert sorted(os.listdir(temporary)) == ["stderr.txt"]
    with open(os.path.join(temporary, "stderr.txt")) as kept:
        said = kept.read()
    assert said.startswith("No se puede inicializar SDL: ") and said.count("\n") == 1
    assert shown.startswith(said.replace("\n", "\r\n"))
    assert shown.endswith(f"(Saved in {windows_path}\\tinted_shapes)")


# --- what the zip holds --------------------------------------------------------------

BUILD = os.path.abspath(os.path.join(WINDOWS_BIN, ".."))


def cached(name):
    """A value of the Windows build's CMake cache."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        return next(line.split("=", 1)[1].strip() for line in cache
                    if line.startswith(name + ":"))


VERSION = cached("CMAKE_PROJECT_VERSION")
DEMO_FILES = [name + ".exe" for name in EVERY_DEMO]


def test_the_zip_is_named_with_the_version_and_holds_one_folder_of_it(tmp_path):
    assert os.path.basename(WINDOWS_ZIP) == f"opengl-demos-{VERSION}-windows.zip"
    folder = unpack_windows_zip(str(tmp_path))
    assert os.path.basename(folder) == f"opengl-demos-{VERSION}"
    assert sorted(os.listdir(tmp_path)) == [os.path.basename(folder)]
    assert sorted(os.listdir(folder)) == sorted(DEMO_FILES + [
        "SDL.dll", "opengl.png", "README.txt", "LICENSE.txt", "NOTICES.txt"])


def test_readme_txt_is_crlf_and_true_to_the_zip(tmp_path):
    folder = unpack_windows_zip(str(tmp_path))
    with open(os.path.join(folder, "README.txt"), "rb") as file:
        readme = file.read()
    assert readme.count(b"\n") == readme.count(b"\r\n") > 50
    text = readme.decode("ascii").replace("\r\n", "\n")
    assert f"OpenGL demos {VERSION} for Windows" in text
    for name in DEMO_FILES:
        assert f"\n{name}\n" in text
    assert "start /wait picture_quad.exe\n  echo %errorlevel%" in text
    assert "status 1 when its format" not in text
    assert "Independent JPEG Group" in text
    for name in ("LICENSE.txt", "NOTICES.txt"):
        with open(os.path.join(folder, name), "rb") as file:
            written = file.read()
        assert written.count(b"\n") == written.count(b"\r\n")


def about(readme, name):
    """The line under a program's name in README.txt's list: its description."""
    lines = readme.replace("\r\n", "\n").split("\n")
    return lines[lines.index(name) + 1].strip().rstrip(".")


@pytest.mark.parametrize("name", DEMO_FILES)
def test_each_exe_has_its_manifest_version_information_and_icon(tmp_path, name):
    import pefile  # noqa: PLC0415 - only here
    import xml.etree.ElementTree as ElementTree  # noqa: PLC0415
    from PIL import Image  # noqa: PLC0415
    folder = unpack_windows_zip(str(tmp_path))
    with open(os.path.join(folder, "README.txt")) as file:
        readme = file.read()
    exe = pefile.PE(os.path.join(folder, name))
    resources = {entry.id: entry for entry in exe.DIRECTORY_ENTRY_RESOURCE.entries}

    def data(kind, number):
        entry = next(e for e in resources[kind].directory.entries if e.id == number)
        leaf = entry.directory.entries[0].data.struct
        return exe.get_data(leaf.OffsetToData, leaf.Size)

    manifest = ElementTree.fromstring(data(pefile.RESOURCE_TYPE["RT_MANIFEST"], 1))
    settings = {element.tag.split("}")[1]: element.text for element in manifest.iter()
                if element.text and element.text.strip()}
    assert settings["activeCodePage"] == "UTF-8"
    assert settings["dpiAwareness"] == "PerMonitorV2, PerMonitor"
    assert settings["dpiAware"] == "true/pm"
    systems = [element.get("Id") for element in manifest.iter()
               if element.tag.endswith("supportedOS")]
    assert systems == ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]  # Windows 10 and 11

    strings = {key.decode(): value.decode() for info in exe.FileInfo[0]
               if info.Key == b"StringFileInfo" for table in info.StringTable
               for key, value in table.entries.items()}
    assert strings["ProductName"] == "OpenGL demos"
    assert strings["ProductVersion"] == strings["FileVersion"] == VERSION
    assert strings["OriginalFilename"] == name
    assert strings["FileDescription"] == about(readme, name)
    fixed = exe.VS_FIXEDFILEINFO[0]
    major, minor, patch = (int(part) for part in VERSION.split("."))
    assert (fixed.FileVersionMS, fixed.FileVersionLS) == (major << 16 | minor, patch << 16)

    group = data(pefile.RESOURCE_TYPE["RT_GROUP_ICON"], 1)
    count = int.from_bytes(group[4:6], "little")
    sizes = sorted(group[6 + 14 * index] or 256 for index in range(count))
    assert sizes == [16, 24, 32, 48, 64, 256]
    numbers = [int.from_bytes(group[6 + 14 * index + 12:6 + 14 * index + 14], "little")
               for index in range(count)]
    largest = numbers[[group[6 + 14 * index] for index in range(count)].index(0)]
    picture = Image.open(io.BytesIO(data(pefile.RESOURCE_TYPE["RT_ICON"], largest)))
    picture = picture.convert("RGBA")
    assert picture.size == (256, 256)
    assert picture.getpixel((0, 0))[3] == 0  # a rounded corner, transparent
    red, green, blue = (picture.getpixel(point) for point in ((128, 48), (40, 210),
                                                              (216, 210)))
    assert red[0] > 200 and green[1] > 200 and blue[2] > 200  # the corners' colours


def zip_inputs():
    """Each artefact of the zip with its link map: the programs', and SDL.dll's, which
    deps/build.sh keeps beside its import library."""
    inputs = [(f"{name}.exe", "map", os.path.join(BUILD, "maps", f"{name}.map"), None)
              for name in EVERY_DEMO]
    sdl = cached("SDL_DLL")
    inputs.append(("SDL.dll", "map", os.path.join(os.path.dirname(sdl), "..", "lib",
                                                   "SDL.dll.map"), sdl))
    return inputs


def test_the_notices_cover_everything_linked_into_the_zip(tmp_path):
    folder = unpack_windows_zip(str(tmp_path))
    with open(os.path.join(folder, "NOTICES.txt"), encoding="utf-8") as file:
        notices = file.read()
    inputs = zip_inputs()
    assert uncovered(notices, inputs, BUILD) == []
    everything = {os.path.basename(part) for _, kind, path, _ in inputs
                  for part in linked(path, kind)}
    # the runtimes linked statically are among them, and SDL's source is named
    assert {"libstdc++.a", "libgcc.a", "crt2.o", "libfreeimage.a", "libpng.a", "libz.a",
            "libjpeg.a"} <= everything
    assert "Debian source package libsdl1.2 " in notices


def test_the_notices_refuse_a_library_that_has_no_licence(tmp_path):
    unknown = tmp_path / "libnobodys.a"
    unknown.write_bytes(b"!<arch>\n")
    assert generator_fails_on(str(unknown), BUILD)
