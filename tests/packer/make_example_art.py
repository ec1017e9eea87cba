#!/usr/bin/env python3
"""Draws the replacement pictures of the example maker maker/corvane/art:
a dark 420 x 250 background, a begin button (also at twice the size, in
art/2x), a check-box strip and an icon, in Corvane's teal. Written as plain
24-bit BMPs (the packer stores them in their smallest exact form) and a
32-bit icon. The maker's profile gives the texts light colours to stand out
on the dark background, and moves the completion lines to the left where
this background has room for them.
Run: make_example_art.py <art folder>."""
import os
import struct
import sys

TEAL = (0x1B, 0x7F, 0x86)
DARK = (0x0E, 0x3D, 0x42)
WHITE = (0xFF, 0xFF, 0xFF)
LIGHT = (0xD8, 0xEE, 0xEF)
# The background: a dark teal window with a darker bottom band (under the
# buttons and the status line), a thin frame and a rule above the prompt.
BACK = (0x12, 0x3F, 0x45)
BAND = (0x0A, 0x2A, 0x2E)
EDGE = (0x06, 0x1C, 0x1F)
RULE = (0x2E, 0x6A, 0x72)
BACKGROUND_SIZE = (420, 250)


def bmp24(width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(width)))
        rows.append(row + b"\0" * (stride - len(row)))
    bits = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(bits), 0, 0, 54) + header + bits


def background(x, y):
    width, height = BACKGROUND_SIZE
    if x in (0, width - 1) or y in (0, height - 1):
        return EDGE
    if y >= height - 23:
        return BAND
    if y == height - 92 and 16 <= x < width - 16:
        return RULE
    # A wave of lighter teal along the top, the maker's mark.
    if 8 <= y <= 30 and abs((x % 40) - 20) + abs(y - 19) <= 6 and x < 240:
        return TEAL
    return BACK


def button(x, y):
    if x in (0, 59) or y in (0, 18):
        return DARK
    # "GO" drawn in blocks: a readable, distinct face.
    letters = ["#### ####", "#    #  #", "# ## #  #", "#  # #  #", "#### ####"]
    lx, ly = (x - 25) // 1, (y - 7)
    if 0 <= ly < 5 and 0 <= lx < 9 and letters[ly][lx] == "#":
        return WHITE
    return TEAL


def button_twice(x, y):
    """The begin button at twice the size for 200 % displays: the same face
    drawn finer, with a top light that a doubled picture could not have."""
    if x in (0, 1, 118, 119) or y in (0, 1, 36, 37):
        return DARK
    if button(x // 2, y // 2) == WHITE:
        return WHITE
    light = (37 - y) // 3
    return tuple(min(255, c + light) for c in TEAL)


def checkbox(x, y):
    frame, cx = divmod(x, 13)
    pressed = frame in (1, 3)
    ticked = frame >= 2
    if cx in (0, 12) or y in (0, 12):
        return DARK
    if ticked and 3 <= cx <= 9 and 3 <= y <= 9 and abs((cx - 3) - (9 - y) * 0.0) >= 0 and (cx + y) % 2 == 0:
        return TEAL
    return LIGHT if pressed else WHITE


def icon(size):
    pixels = b""
    for y in range(size - 1, -1, -1):
        for x in range(size):
            inside = (x - size / 2 + 0.5) ** 2 + (y - size / 2 + 0.5) ** 2 <= (size / 2 - 1) ** 2
            r, g, b = TEAL if inside else (0, 0, 0)
            pixels += bytes((b, g, r, 255 if inside else 0))
    mask_stride = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_stride * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def ico(sizes):
    images = [icon(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "background.bmp"), "wb") as f:
        f.write(bmp24(*BACKGROUND_SIZE, background))
    with open(os.path.join(folder, "install.bmp"), "wb") as f:
        f.write(bmp24(60, 19, button))
    with open(os.path.join(folder, "checkbox.bmp"), "wb") as f:
        f.write(bmp24(52, 13, checkbox))
    with open(os.path.join(folder, "installer.ico"), "wb") as f:
        f.write(ico([16, 32]))
    os.makedirs(os.path.join(folder, "2x"), exist_ok=True)
    with open(os.path.join(folder, "2x", "install.bmp"), "wb") as f:
        f.write(bmp24(120, 38, button_twice))


if __name__ == "__main__":
    main(sys.argv[1])
