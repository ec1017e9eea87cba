#!/usr/bin/env python3
"""Writes the tiny bitmaps and the cursor that the skin tests carry as resources.

Every pixel has a colour that the tests can tell apart; pure white (the skin's
transparent colour) and a near-white that differs from it in one bit appear
where the tests look for them. Run it from any folder; it writes beside itself.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WHITE = (255, 255, 255)
NEAR_WHITE = (255, 255, 254)  # 0xFEFFFF as a Windows colour value (blue 0xFE)


def write_bmp(name, width, height, pixel):
    """24-bit bottom-up BMP; pixel(x, y) gives (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(data), 0, 0, 14 + len(header))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(file_header + header + data)


def tile(x, y):
    return (30 * x + 10, 40 * y + 5, 200)


def white_probe(x, y):
    return [[WHITE, NEAR_WHITE], [(10, 20, 30), WHITE]][y][x]


def strip(x, y):
    if (3 * x + y) % 11 == 0:
        return WHITE
    return (4 * x + 2, 16 * y + 3, 0x40 + 40 * (x // 13))


def face(x, y):
    if x % 10 == 0 and y % 5 == 0:
        return WHITE
    return (4 * x, 12 * y, 150)


def face_twice(x, y):
    """The face at twice the size, finer than a doubled face could be: the
    blue channel tells the four pixels of each doubled one apart."""
    if face(x // 2, y // 2) == WHITE:
        return WHITE
    r, g, b = face(x // 2, y // 2)
    return (r, g, b + (x % 2) + 2 * (y % 2))


def pressed_face(x, y):
    return (200, 4 * x, 12 * y)


def corner(x, y):
    return (255, 0, 0) if 2 <= x < 4 and 2 <= y < 4 else WHITE


def background(x, y):
    return (3 * x, 5 * y, 100)


def grid(x, y):
    cell = (y // 26) * 4 + x // 26
    return (20 * cell + x % 26, 4 * (y % 26), 77)


def write_cursor(name):
    """A 32 x 32 two-colour cursor with its hot spot at (13, 10)."""
    size = 32
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    xor_mask = bytes(4 * size)              # black where the AND mask is 0
    and_rows = []
    for y in reversed(range(size)):
        bits = 0
        for x in range(size):
            inside = 8 <= x < 18 and 4 <= y < 28
            if not inside:
                bits |= 1 << (31 - x)        # transparent outside the hand's block
        and_rows.append(struct.pack(">I", bits))
    image = header + palette + xor_mask + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 13, 10, len(image), 6 + 16)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(directory + entry + image)


write_bmp("tile.bmp", 7, 5, tile)
write_bmp("white.bmp", 2, 2, white_probe)
write_bmp("strip.bmp", 52, 13, strip)
write_bmp("face.bmp", 58, 19, face)
write_bmp("face2x.bmp", 116, 38, face_twice)
# Not twice the tile's size: the skin must not draw from it.
write_bmp("tile2x.bmp", 15, 10, lambda x, y: (255, 0, 255))
write_bmp("pressed.bmp", 58, 19, pressed_face)
write_bmp("corner.bmp", 6, 6, corner)
write_bmp("background.bmp", 64, 48, background)
write_bmp("grid.bmp", 104, 78, grid)
write_cursor("hand.cur")
