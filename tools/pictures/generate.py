#!/usr/bin/env python3
"""Draws the game's pictures into assets/ (Python 3, standard library only).

    tools/pictures/generate.py                  # every picture
    tools/pictures/generate.py --no-icons       # the 2D pictures only
    tools/pictures/generate.py --sheet FILE     # also a contact sheet to look at

2D pictures (assets/Pictures/): the coin, the tap-hint hand, the badge, white
backgrounds for buttons, panels and bars that the game tints (drawn
nine-sliced by the desktop front-end, borders in assets/Pictures/
slices.json), a disc, and white glyphs for the buttons. They are drawn here
from circles, capsules and polygons.

Item icons (assets/Icons/<item>.png): pictures of the item models, rendered
by the desktop front-end's own renderer. The script builds the front-end's
test binary in an existing build directory and runs its icon test with
TARVEL_WRITE_ICONS, which writes them; the same test, run without it, checks
that the shipped icons still match the models.
"""

import argparse
import json
import math
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw  # noqa: E402
import png  # noqa: E402
from draw import capsule, circle, grow, hex_colour, intersect, polygon, ring, rotated, rounded_box, star, subtract, union  # noqa: E402,E501

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WHITE = hex_colour(0xFFFFFF)
INK = hex_colour(0x1F2A3C)


def coin():
    p = draw.Picture(96, 96)
    p.paint(circle(48, 49.5, 45), hex_colour(0x000000, 0.18))  # a soft shadow below
    p.paint(circle(48, 48, 45), hex_colour(0xC07A0E))
    face = lambda x, y: draw.mix(hex_colour(0xFFE680), hex_colour(0xF2B01E), draw.clamp((x + y - 40) / 100))
    p.paint(circle(48, 48, 39), face)
    p.paint(ring(circle(48, 48, 32), 1.6), hex_colour(0xD2911A, 0.85))
    p.paint(star(49.2, 50.2, 19, 8), hex_colour(0xC98512))
    p.paint(star(48, 49, 19, 8), hex_colour(0xFFF2B0))
    shine = subtract(circle(48, 48, 37), circle(54, 54, 37))
    p.paint(shine, hex_colour(0xFFFFFF, 0.45))
    return p


def hand():
    p = draw.Picture(128, 128)
    index = capsule(58, 20, 58, 74, 11.5)
    folded = [capsule(74, 66, 74, 84, 11), capsule(90, 70, 90, 88, 10.5), capsule(105, 77, 105, 93, 9.5)]
    thumb = capsule(44, 88, 28, 66, 10.5)
    palm = rounded_box(70, 92, 30, 22, 14)
    cuff = rounded_box(72, 116, 26, 8, 4)
    body = union(index, thumb, palm, *folded)
    outline = union(grow(body, 4.5), grow(cuff, 4.5))
    p.paint(outline, INK)
    skin = lambda x, y: draw.mix(hex_colour(0xFFFFFF), hex_colour(0xDCE3EC), draw.clamp((x - 40) / 90 + (y - 60) / 160))
    p.paint(body, skin)
    crease = hex_colour(0xA9B4C2)
    for x, top, bottom in ((66.5, 70, 90), (82.5, 74, 96), (98, 80, 100)):  # between the folded fingers
        p.paint(capsule(x, top, x, bottom, 1.4), crease)
    p.paint(cuff, hex_colour(0x2F80ED))
    # Two strokes beside the fingertip: a tap.
    for side in (-1, 1):
        a = math.radians(52) * side
        p.paint(capsule(58 + 21 * math.sin(a), 19 - 21 * math.cos(a), 58 + 29 * math.sin(a), 19 - 29 * math.cos(a), 2.8),
                INK)
    return p


def badge():
    p = draw.Picture(48, 48)
    p.paint(circle(24, 24, 23), WHITE)
    p.paint(circle(24, 24, 20), hex_colour(0xEB3B3B))
    p.paint(rounded_box(24, 19.5, 3.4, 9.5, 3.4), WHITE)
    p.paint(circle(24, 34, 3.6), WHITE)
    return p


def button():
    # White, to be tinted; a darker lip along the bottom edge gives depth.
    p = draw.Picture(64, 64)
    p.paint(rounded_box(32, 32, 32, 32, 20), hex_colour(0xC9D1DC))
    p.paint(rounded_box(32, 29, 32, 29, 20), WHITE)
    p.paint(intersect(rounded_box(32, 29, 28, 25, 16), lambda x, y: y - 14), hex_colour(0xFFFFFF, 0))
    return p


def panel():
    p = draw.Picture(64, 64)
    p.paint(rounded_box(32, 32, 32, 32, 18), WHITE)
    return p


def pill():
    p = draw.Picture(64, 32)
    p.paint(rounded_box(32, 16, 32, 16, 16), WHITE)
    return p


def disc():
    p = draw.Picture(64, 64)
    p.paint(circle(32, 32, 31.5), WHITE)
    return p


def glyph_upgrade():
    p = draw.Picture(64, 64)
    p.paint(union(polygon([(32, 6), (57, 32), (7, 32)]), rounded_box(32, 44, 10, 15, 3)), WHITE)
    return p


def glyph_bag():
    p = draw.Picture(64, 64)
    handle = intersect(ring(circle(32, 22, 12), 3.6), lambda x, y: y - 24)
    p.paint(union(handle, rounded_box(32, 41, 24, 18, 8)), WHITE)
    return p


def glyph_settings():
    p = draw.Picture(64, 64)
    teeth = [rotated(rounded_box(32, 9, 6, 8, 2), 32, 32, i * math.pi / 4) for i in range(8)]
    gear = subtract(union(circle(32, 32, 19), *teeth), circle(32, 32, 8))
    p.paint(gear, WHITE)
    return p


def glyph_speed():
    p = draw.Picture(64, 64)
    p.paint(polygon([(38, 4), (12, 36), (29, 36), (24, 60), (52, 26), (35, 26)]), WHITE)
    return p


def glyph_trophy():
    p = draw.Picture(64, 64)
    cup = intersect(circle(32, 14, 20), lambda x, y: 14 - y)  # the bowl: the lower half of a disc
    rim = rounded_box(32, 14, 20, 4, 2)
    # Each handle is the outer half of a ring beside the bowl.
    handles = [intersect(ring(circle(cx, 20, 8), 2.6), lambda x, y, cx=cx: (x - cx) * (32 - cx) / abs(32 - cx))
               for cx in (13, 51)]
    stem = rounded_box(32, 40, 4, 7, 1.5)
    base = rounded_box(32, 52, 14, 5, 2.5)
    p.paint(union(cup, rim, stem, base, *handles), WHITE)
    return p


PICTURES = {
    "coin": coin,
    "hand": hand,
    "badge": badge,
    "button": button,
    "panel": panel,
    "pill": pill,
    "disc": disc,
    "glyph_upgrade": glyph_upgrade,
    "glyph_bag": glyph_bag,
    "glyph_settings": glyph_settings,
    "glyph_speed": glyph_speed,
    "glyph_trophy": glyph_trophy,
}

# [left, bottom, right, top] in picture pixels: the corners that keep their size.
# Each pair must leave at least one row and column between them to stretch
# (the game refuses borders that do not, and draws the picture unsliced): the
# pill's round ends take 16 of its 32 rows each way, so its borders stop two
# rows short of the middle, where the ends are as good as straight.
SLICES = {
    "Pictures/button": [22, 22, 22, 22],
    "Pictures/panel": [20, 20, 20, 20],
    "Pictures/pill": [16, 14, 16, 14],
}


def check_slices(pictures):
    for path, (left, bottom, right, top) in SLICES.items():
        p = pictures[path.split("/", 1)[1]]
        if min(left, bottom, right, top) < 0 or left + right >= p.width or bottom + top >= p.height:
            sys.exit(f"pictures: {path} is {p.width}x{p.height}; its borders {SLICES[path]} leave nothing to stretch")


def write_pictures(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    made = {name: make() for name, make in PICTURES.items()}
    check_slices(made)
    for name, p in made.items():
        png.write(os.path.join(out_dir, name + ".png"), p.width, p.height, p.rgba())
        print(f"pictures: {name}.png {p.width}x{p.height}")
    with open(os.path.join(out_dir, "slices.json"), "w") as f:
        json.dump(SLICES, f, indent=2)
        f.write("\n")


def find_build_dir(given):
    candidates = [given] if given else ["build/release", "build/debug", "build/sdl", "build"]
    for c in candidates:
        path = os.path.join(ROOT, c)
        if os.path.isfile(os.path.join(path, "CMakeCache.txt")):
            return path
    sys.exit("pictures: no configured build directory found (configure one, or pass --build DIR)")


def write_icons(out_dir, build_dir):
    subprocess.run(["cmake", "--build", build_dir, "--target", "test_frontend", "-j4"], check=True)
    binary = os.path.join(build_dir, "tests", "test_frontend")
    env = dict(os.environ, TARVEL_WRITE_ICONS=out_dir, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    subprocess.run([binary, "--gtest_filter=ItemIcons.*"], check=True, env=env, stdout=subprocess.DEVNULL)
    print(f"pictures: item icons rendered into {os.path.relpath(out_dir, ROOT)}")


def contact_sheet(path, dirs):
    files = []
    for d in dirs:
        files += [os.path.join(d, f) for f in sorted(os.listdir(d)) if f.endswith(".png")]
    cell, columns = 136, 8
    rows = (len(files) + columns - 1) // columns
    width, height = cell * columns, cell * rows
    sheet = bytearray(b"\x44\x4c\x5c\xff" * (width * height))
    for i, file in enumerate(files):
        w, h, rgba = png.read(file)
        ox, oy = (i % columns) * cell + (cell - w) // 2, (i // columns) * cell + (cell - h) // 2
        for y in range(h):
            for x in range(w):
                sx, sy = ox + x, oy + y
                if not (0 <= sx < width and 0 <= sy < height):
                    continue
                s = (y * w + x) * 4
                a = rgba[s + 3] / 255
                t = (sy * width + sx) * 4
                for c in range(3):
                    sheet[t + c] = round(rgba[s + c] * a + sheet[t + c] * (1 - a))
    png.write(path, width, height, bytes(sheet))
    print(f"pictures: contact sheet {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--no-icons", action="store_true", help="skip the item icons")
    parser.add_argument("--build", help="configured build directory to render the icons with")
    parser.add_argument("--sheet", help="also write a contact sheet of every picture")
    args = parser.parse_args()
    pictures = os.path.join(ROOT, "assets", "Pictures")
    icons = os.path.join(ROOT, "assets", "Icons")
    write_pictures(pictures)
    if not args.no_icons:
        write_icons(icons, find_build_dir(args.build))
    if args.sheet:
        contact_sheet(args.sheet, [pictures] + ([icons] if os.path.isdir(icons) else []))


if __name__ == "__main__":
    main()
