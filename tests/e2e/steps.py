# SPDX-License-Identifier: MIT
"""What the desktop's and the Wine build's tests do to a demo, step by step: end it,
wait for its keys to be handled, switch tinted_shapes between the window and the full
screen and look at each."""

import os
import re

from PIL import Image

from shown import HEIGHT, WIDTH, saved_picture, tinted_shapes_drawn, wrong_pixels

WINDOW, FULL_SCREEN = 0x3, 0x80000003  # SDL_HWSURFACE | SDL_OPENGL [| SDL_FULLSCREEN]


# --- the ways out -------------------------------------------------------------------

ENDINGS = ["Escape pressed", "Escape held", "window closed"]


def end(program, ending):
    """Ends a demo that shows its picture in one of the ENDINGS; returns its outcome."""
    if ending == "Escape pressed":
        program.keys("Escape")
    elif ending == "Escape held":
        program.keys("Escape", action="keydown")  # the key-down alone ends it
    else:
        program.close_window()
    outcome = program.finish()
    if ending == "Escape held":
        program.display.run("xdotool", "keyup", "Escape")
    return outcome


# --- keys handled ---------------------------------------------------------------------

def handled(program):
    """Waits until every key sent so far has been handled: a release of Return writes
    archivo.png from the same queue, behind them."""
    program.keys("Return")
    saved_picture(program)
    os.unlink(os.path.join(program.cwd, "archivo.png"))


# --- tinted_shapes' full screen ---------------------------------------------------------

def black(image, box):
    return all(high == 0 for _, high in image.crop(box).getextrema())


def full_screen_scene(screen, in_corner=False):
    """The scene as the full screen shows it, brought back to 640 x 480, and whether it
    was scaled; None unless it stands with black all around in one of the places a
    larger screen gives it: in the middle at its own size (the classic SDL 1.2), scaled
    in its proportions to fit the screen (sdl12-compat), or, with in_corner, at its own
    size in the bottom-left corner (Wine, when the window manager stretches the window
    over the screen after the program has set its viewport)."""
    scale = min(screen.width / WIDTH, screen.height / HEIGHT)
    places = [((screen.width - WIDTH) // 2, (screen.height - HEIGHT) // 2, WIDTH, HEIGHT)]
    w, h = round(WIDTH * scale), round(HEIGHT * scale)
    places.append(((screen.width - w) // 2, (screen.height - h) // 2, w, h))
    if in_corner:
        places.append((0, screen.height - HEIGHT, WIDTH, HEIGHT))
    for x, y, w, h in places:
        around = [(0, 0, screen.width, y), (0, y + h, screen.width, screen.height),
                  (0, y, x, y + h), (x + w, y, screen.width, y + h)]
        scene = screen.crop((x, y, x + w, y + h))
        if (w, h) != (WIDTH, HEIGHT):
            scene = scene.resize((WIDTH, HEIGHT), Image.Resampling.BILINEAR)
        if tinted_shapes_drawn(scene) and all(
                black(screen, box) for box in around if box[0] < box[2] and box[1] < box[3]):
            return scene, (w, h) != (WIDTH, HEIGHT)
    return None


def window_origin(program):
    """The top-left corner of the program's window on the screen."""
    info = program.display.run("xwininfo", "-id", program.window()).stdout
    return tuple(int(re.search(rf"Absolute upper-left {axis}: +(-?\d+)", info).group(1))
                 for axis in "XY")


def shows_the_window(program, screen):
    """The scene in the program's window, with the window manager's frame above it."""
    x, y = window_origin(program)
    frame = (x, y - 3, x + WIDTH, y)  # the rows just above the picture
    return tinted_shapes_drawn(screen, (x, y)) and not black(screen, frame)


SWITCH = 30  # seconds for the window manager's part in a switch of mode


def wait_for_mode(program, mode):
    """Waits until the screen shows the scene in the given mode; returns the screen."""
    if mode == FULL_SCREEN:
        return program.wait_for_picture(
            lambda screen: full_screen_scene(screen, program.full_screen_in_corner),
            "the full screen", root=True, settle=SWITCH)
    return program.wait_for_picture(lambda screen: shows_the_window(program, screen),
                                    "the window", root=True, settle=SWITCH)


def switch_there_and_back(program):
    """Waits for tinted_shapes' window, then presses F11 four times, each released once
    the screen shows the mode it asked for: a key sent while the window is made again
    for the new mode may reach no window, and SDL 1.2 takes a key-down for nothing new
    while the key's release has not reached it. Checks each mode's pixels on the
    screen."""
    wait_for_mode(program, WINDOW)
    for mode in (FULL_SCREEN, WINDOW, FULL_SCREEN, WINDOW):
        program.keys("F11", action="keydown")
        screen = wait_for_mode(program, mode)
        program.keys("F11", action="keyup")
        if mode == FULL_SCREEN:
            scene, scaled = full_screen_scene(screen, program.full_screen_in_corner)
            assert wrong_pixels(scene, scaled=scaled)[:10] == []
        else:
            assert wrong_pixels(screen, window_origin(program))[:10] == []
