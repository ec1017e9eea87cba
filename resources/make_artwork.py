#!/usr/bin/env python3
"""Draws the installer's artwork and writes it to resources/art/.

Run it from anywhere: python3 resources/make_artwork.py
Only the standard library is used and nothing depends on time or chance, so
the same script always writes the same bytes.

What it writes, and where the installer shows it:

  background.bmp  500 x 292  the window's background (bitmap 222)
  cancel.bmp       58 x 19   exit button face (bitmap 203)
  install.bmp      60 x 19   begin button face (bitmap 219)
  finish.bmp       60 x 19   finish button face (bitmap 220)
  remove.bmp       60 x 19   the uninstaller's begin button face (bitmap 221)
  corner.bmp       40 x 40   corner button, all pure white (bitmap 213)
  checkbox.bmp     52 x 13   four check-box frames (bitmap 128)
  hand.cur         32 x 32   two-colour hand cursor, hot spot (13, 10) (cursor 120)
  installer.ico    32 x 32 and 16 x 16 with alpha (icon MAINICON)

Pure white (0xFFFFFF) is the transparent colour of the skin's button drawing,
so the button faces never use it; the corner button is nothing else.

The bitmaps are stored small, because they make up most of the download: each
in the smallest form that keeps its pixels exactly (a palette of 4 or 8 bits
per pixel, run-length encoded where that is smaller). The background is drawn
within 256 colours so that it fits an 8-bit palette; only a few anti-aliased
edge pixels of the logo change, by at most 15 in one channel. The 24-bit
drawings of the faces and the check-box strip also go to
tests/resources/reference/, where the resource test compares them pixel by
pixel with the stored forms as the installer loads them.
"""

import math
import os
import struct

ART_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "art")
# 24-bit copies of the small bitmaps, compiled into the resource test only.
REFERENCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "resources", "reference")

# ---------------------------------------------------------------------------
# Palette

FRAME = (84, 100, 122)          # blue-grey frame and bottom band
FRAME_EDGE = (46, 56, 72)       # outermost line of the window
FRAME_LIGHT = (124, 140, 162)   # raised edge of the frame
PANEL_SHADOW = (64, 78, 98)     # inset edge where the panel meets the frame
PANEL_LIGHT = (150, 164, 184)   # lower inset edge (top line of the band)
PANEL = (243, 245, 248)         # panel, even rows
PANEL_STRIPE = (236, 239, 244)  # panel, odd rows: the fine stripes
CARD = (251, 252, 253)          # plain area behind link, check box and completion texts
CARD_BORDER = (210, 217, 228)
RULE_DARK = (205, 212, 223)     # rule above the folder prompt
RULE_LIGHT = (253, 253, 254)

BUTTON_BORDER = (22, 46, 88)
BUTTON_TOP = (84, 142, 214)
BUTTON_BOTTOM = (36, 84, 156)
BUTTON_HIGHLIGHT = (140, 184, 238)
BUTTON_LOW = (30, 68, 128)
BUTTON_TEXT = (248, 248, 248)   # never pure white: white is left out when buttons are drawn
BUTTON_TEXT_SHADOW = (20, 44, 86)

LOGO_INK = (44, 62, 90)
LOGO_ACCENT = (64, 110, 176)

# Layout of the background (the window's client area).
WIDTH, HEIGHT = 500, 292
FRAME_WIDTH = 6
BAND_TOP = 269                   # rows 269..291 hold the buttons and the status line
CARD_RECT = (262, 12, 488, 160)  # left, top, right, bottom (exclusive)
CHECKBOX_AT = (290, 45)          # where the 13 x 13 check-box frame is copied
RULE_Y = 197


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


# ---------------------------------------------------------------------------
# A plain RGB canvas, written as a 24-bit bottom-up BMP.

class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]

    def get(self, x, y):
        return self.rows[y][x]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def blend(self, x, y, colour, alpha):
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        self.rows[y][x] = mix(self.rows[y][x], colour, min(alpha, 1.0))

    def fill(self, left, top, right, bottom, colour):
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                self.rows[y][x] = colour

    def hline(self, left, right, y, colour):
        self.fill(left, y, right, y + 1, colour)

    def vline(self, x, top, bottom, colour):
        self.fill(x, top, x + 1, bottom, colour)

    def bmp_bytes(self):
        stride = (self.width * 3 + 3) & ~3
        pixels = bytearray()
        for row in reversed(self.rows):
            line = bytearray()
            for r, g, b in row:
                line += bytes((b, g, r))
            line += bytes(stride - len(line))
            pixels += line
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0,
                           len(pixels), 2835, 2835, 0, 0)
        header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
        return header + info + bytes(pixels)

    def colours(self):
        """Colours by how many pixels use them, most used first (ties by value)."""
        counts = {}
        for row in self.rows:
            for colour in row:
                counts[colour] = counts.get(colour, 0) + 1
        return sorted(counts, key=lambda colour: (-counts[colour], colour))

    def smallest_bmp_bytes(self):
        """The smallest of the exact forms: 24 bits, or a palette of 4 or 8 bits
        per pixel, plain or run-length encoded. Every form gives back exactly
        these pixels, so the choice is only about size."""
        forms = [self.bmp_bytes()]
        palette = self.colours()
        for bits in (4, 8):
            if len(palette) <= 1 << bits:
                forms.append(palette_bmp(self, palette, bits, False))
                forms.append(palette_bmp(self, palette, bits, True))
        return min(forms, key=len)


# ---------------------------------------------------------------------------
# Palette bitmaps, plain or run-length encoded (BI_RLE4, BI_RLE8), bottom-up.

BI_RGB, BI_RLE8, BI_RLE4 = 0, 1, 2


def pack_indices(indices, bits):
    if bits == 8:
        return bytes(indices)
    padded = list(indices) + [0] * (len(indices) % 2)
    return bytes(padded[i] << 4 | padded[i + 1] for i in range(0, len(padded), 2))


def rle_row(indices, bits):
    """One row of BI_RLE8 or BI_RLE4 data, the fewest bytes over whole runs:
    each run of one index is either an encoded pair (count, index) or part of
    an absolute block (0, n, n indices, padded to a 16-bit boundary)."""
    runs = []
    for index in indices:
        if runs and runs[-1][0] == index:
            runs[-1][1] += 1
        else:
            runs.append([index, 1])
    fill = 0x11 if bits == 4 else 1  # an encoded byte repeats the index in both nibbles for 4 bits

    def encoded(index, length):
        out = bytearray()
        while length > 0:
            n = min(length, 255)
            out += bytes((n, index * fill))
            length -= n
        return out

    def absolute(pixels):
        data = pack_indices(pixels, bits)
        return bytes((0, len(pixels))) + data + bytes(len(data) % 2)

    # cost[k]: fewest bytes for the first k runs; step[k]: where that ends.
    cost = [0] + [None] * len(runs)
    step = [None] * (len(runs) + 1)
    for i in range(len(runs)):
        option = cost[i] + len(encoded(*runs[i]))
        if cost[i + 1] is None or option < cost[i + 1]:
            cost[i + 1], step[i + 1] = option, (i, False)
        count = 0
        for j in range(i, len(runs)):
            count += runs[j][1]
            if count > 255:
                break
            if count >= 3:
                data_bytes = count if bits == 8 else (count + 1) // 2
                option = cost[i] + 2 + data_bytes + data_bytes % 2
                if cost[j + 1] is None or option < cost[j + 1]:
                    cost[j + 1], step[j + 1] = option, (i, True)
    parts = []
    k = len(runs)
    while k > 0:
        i, is_absolute = step[k]
        if is_absolute:
            parts.append(absolute([index for index, n in runs[i:k] for _ in range(n)]))
        else:
            parts.append(encoded(*runs[i]))
        k = i
    return b"".join(reversed(parts))


def rle_decode(data, width, height, bits):
    """Rows, top first, of the indices that BI_RLE8/BI_RLE4 data means; used
    to check the encoder on every bitmap it writes."""
    rows = [[] for _ in range(height)]
    y = height - 1
    pos = 0
    while True:
        count, value = data[pos], data[pos + 1]
        pos += 2
        if count > 0:
            if bits == 8:
                rows[y] += [value] * count
            else:
                rows[y] += [value >> 4 if k % 2 == 0 else value & 15 for k in range(count)]
        elif value == 0:
            y -= 1
        elif value == 1:
            return rows
        elif value == 2:
            raise ValueError("delta is never written")
        else:
            length = value if bits == 8 else (value + 1) // 2
            chunk = data[pos:pos + length]
            pos += length + length % 2
            if bits == 8:
                rows[y] += list(chunk)
            else:
                rows[y] += [chunk[k // 2] >> 4 if k % 2 == 0 else chunk[k // 2] & 15 for k in range(value)]


def palette_bmp(canvas, palette, bits, rle):
    index_of = {colour: i for i, colour in enumerate(palette)}
    rows = [[index_of[colour] for colour in row] for row in canvas.rows]
    if rle:
        compression = BI_RLE8 if bits == 8 else BI_RLE4
        pixels = bytearray()
        for y, row in enumerate(reversed(rows)):
            pixels += rle_row(row, bits)
            pixels += bytes((0, 0)) if y < canvas.height - 1 else bytes((0, 1))
        if rle_decode(pixels, canvas.width, canvas.height, bits) != rows:
            raise AssertionError("run-length encoder lost pixels")
    else:
        compression = BI_RGB
        stride = ((canvas.width * bits + 31) // 32) * 4
        pixels = bytearray()
        for row in reversed(rows):
            line = pack_indices(row, bits)
            pixels += line + bytes(stride - len(line))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(palette), 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + table + bytes(pixels)


# ---------------------------------------------------------------------------
# Small pixel font: capitals, 5 x 7, drawn with 1-pixel spacing. Crisp at 1:1
# on the 19-pixel button faces.

FONT_5X7 = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    " ": ["..", "..", "..", "..", "..", "..", ".."],
}


def pixel_text_width(text):
    return sum(len(FONT_5X7[ch][0]) for ch in text) + len(text) - 1


def draw_pixel_text(canvas, x, y, text, colour, shadow=None):
    """Draws text with its top-left corner at (x, y); an optional 1-pixel shadow
    below and to the right keeps light letters sharp on a mid-tone face."""
    layers = ([(1, 1, shadow)] if shadow else []) + [(0, 0, colour)]
    for dx, dy, ink in layers:
        cx = x
        for ch in text:
            glyph = FONT_5X7[ch]
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        canvas.set(cx + col + dx, y + row + dy, ink)
            cx += len(glyph[0]) + 1


# ---------------------------------------------------------------------------
# Smooth shapes: a colour function sampled 4 x 4 times per pixel.

SUPERSAMPLE = 4


def sample_pixel(shape, x, y):
    """Average colour and coverage of shape(u, v) over pixel (x, y)."""
    n = SUPERSAMPLE
    total = [0.0, 0.0, 0.0]
    hits = 0
    for j in range(n):
        for i in range(n):
            c = shape(x + (i + 0.5) / n, y + (j + 0.5) / n)
            if c is not None:
                hits += 1
                total[0] += c[0]
                total[1] += c[1]
                total[2] += c[2]
    if hits == 0:
        return None, 0.0
    return tuple(int(round(t / hits)) for t in total), hits / (n * n)


def paint_shape(canvas, left, top, right, bottom, shape):
    for y in range(top, bottom):
        for x in range(left, right):
            colour, coverage = sample_pixel(shape, x, y)
            if colour is not None:
                canvas.blend(x, y, colour, coverage)


def emblem(size, ox=0.0, oy=0.0):
    """The maker's emblem, a round badge with a mountain over a lake, scaled to
    size pixels with its top-left corner at (ox, oy). Returns a shape function."""

    peaks = [  # (apex u, apex v, left foot u, right foot u); feet stand on the shore
        (0.40, 0.20, 0.06, 0.80),
        (0.68, 0.36, 0.44, 0.98),
    ]
    shore = 0.66

    def mountain(u, v):
        for apex_u, apex_v, foot_l, foot_r in peaks:
            if apex_v <= v <= shore:
                t = (v - apex_v) / (shore - apex_v)
                lo = lerp(apex_u, foot_l, t)
                hi = lerp(apex_u, foot_r, t)
                if lo <= u <= hi:
                    lit = u < apex_u - 0.02 * t
                    snow = v < apex_v + 0.12 * (shore - apex_v) / 0.46
                    if snow:
                        return (250, 251, 253) if lit else (214, 224, 238)
                    return (196, 210, 230) if lit else (150, 172, 204)
        return None

    def shape(px, py):
        u = (px - ox) / size
        v = (py - oy) / size
        d = math.hypot(u - 0.5, v - 0.5)
        if d > 0.5:
            return None
        if d > 0.455:
            return (30, 52, 90)  # rim
        m = mountain(u, v)
        if m is not None:
            return m
        if v < shore:
            return mix((104, 164, 228), (58, 112, 186), v / shore)  # sky
        # Lake with two light ripples.
        for ry, rl, rr in ((0.75, 0.26, 0.62), (0.84, 0.38, 0.70)):
            if abs(v - ry) < 0.022 and rl <= u <= rr:
                return (150, 190, 236)
        return mix((44, 92, 164), (28, 62, 120), (v - shore) / (1 - shore))

    return shape


# ---------------------------------------------------------------------------
# The word mark: letters as straight strokes on a 4 x 6 grid with cut corners,
# rendered with smooth edges.

STROKE_FONT = {  # glyph width in grid units, polylines
    "T": (4, [[(0, 0), (4, 0)], [(2, 0), (2, 6)]]),
    "A": (4, [[(0, 6), (0, 1), (1, 0), (3, 0), (4, 1), (4, 6)], [(0, 3.3), (4, 3.3)]]),
    "R": (4, [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2.2), (3, 3.2), (0, 3.2)], [(2.2, 3.2), (4, 6)]]),
    "N": (4, [[(0, 6), (0, 0), (4, 6), (4, 0)]]),
    "W": (5, [[(0, 0), (1.25, 6), (2.5, 2), (3.75, 6), (5, 0)]]),
    "I": (0, [[(0, 0), (0, 6)]]),
    "C": (4, [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]]),
    "K": (4, [[(0, 0), (0, 6)], [(4, 0), (0.3, 3.3)], [(1.6, 2.4), (4, 6)]]),
    "P": (4, [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2.2), (3, 3.2), (0, 3.2)]]),
    "L": (4, [[(0, 0), (0, 6), (4, 6)]]),
    "U": (4, [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]]),
    "G": (4, [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3.2), (2.2, 3.2)]]),
    "S": (4, [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2.1), (1, 3), (3, 3), (4, 3.9), (4, 5), (3, 6), (1, 6), (0, 5)]]),
}


def stroke_segments(text, x, y, unit, spacing):
    """Segments in pixels for text with its top-left corner at (x, y)."""
    segments = []
    cx = x
    for ch in text:
        width, lines = STROKE_FONT[ch]
        for line in lines:
            for (u1, v1), (u2, v2) in zip(line, line[1:]):
                segments.append((cx + u1 * unit, y + v1 * unit, cx + u2 * unit, y + v2 * unit))
        cx += width * unit + spacing
    return segments, cx - spacing - x


def stroke_width(text, unit, spacing):
    return stroke_segments(text, 0, 0, unit, spacing)[1]


def distance_to_segment(px, py, seg):
    x1, y1, x2, y2 = seg
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / length2))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))


def paint_strokes(canvas, segments, half_width, colour):
    left = int(min(min(s[0], s[2]) for s in segments) - half_width - 1)
    right = int(max(max(s[0], s[2]) for s in segments) + half_width + 2)
    top = int(min(min(s[1], s[3]) for s in segments) - half_width - 1)
    bottom = int(max(max(s[1], s[3]) for s in segments) + half_width + 2)
    for y in range(top, bottom):
        for x in range(left, right):
            d = min(distance_to_segment(x + 0.5, y + 0.5, s) for s in segments)
            canvas.blend(x, y, colour, half_width + 0.5 - d)


# ---------------------------------------------------------------------------
# Bitmap 222: the background.

def make_background():
    c = Canvas(WIDTH, HEIGHT, FRAME)

    # Raised frame: dark outer line, light line inside it on top and left.
    c.hline(0, WIDTH, 0, FRAME_EDGE)
    c.hline(0, WIDTH, HEIGHT - 1, FRAME_EDGE)
    c.vline(0, 0, HEIGHT, FRAME_EDGE)
    c.vline(WIDTH - 1, 0, HEIGHT, FRAME_EDGE)
    c.hline(1, WIDTH - 1, 1, FRAME_LIGHT)
    c.vline(1, 1, HEIGHT - 1, FRAME_LIGHT)

    # Finely striped panel: alternate rows one shade apart.
    left, top, right, bottom = FRAME_WIDTH, FRAME_WIDTH, WIDTH - FRAME_WIDTH, BAND_TOP
    for y in range(top, bottom):
        c.hline(left, right, y, PANEL if y % 2 == 0 else PANEL_STRIPE)
    # The panel sits a little lower than the frame.
    c.hline(left - 1, right + 1, top - 1, PANEL_SHADOW)
    c.vline(left - 1, top - 1, bottom, PANEL_SHADOW)
    c.vline(right, top - 1, bottom, PANEL_LIGHT)
    c.hline(left - 1, right + 1, BAND_TOP, PANEL_LIGHT)

    # Plain card behind the web link, the check box and the completion texts;
    # the check-box frames are drawn opaque, so the panel under them is CARD.
    cl, ct, cr, cb = CARD_RECT
    c.fill(cl, ct, cr, cb, CARD)
    c.hline(cl + 1, cr - 1, ct, CARD_BORDER)
    c.hline(cl + 1, cr - 1, cb - 1, CARD_BORDER)
    c.vline(cl, ct + 1, cb - 1, CARD_BORDER)
    c.vline(cr - 1, ct + 1, cb - 1, CARD_BORDER)
    c.hline(cl + 2, cr, cb, mix(PANEL, CARD_BORDER, 0.5))  # soft shadow
    c.vline(cr, ct + 2, cb + 1, mix(PANEL, CARD_BORDER, 0.5))

    # Rule above the folder prompt.
    c.hline(16, WIDTH - 15, RULE_Y, RULE_DARK)
    c.hline(16, WIDTH - 15, RULE_Y + 1, RULE_LIGHT)

    # Logo: emblem in the upper-left corner, word mark beside it.
    size = 58
    ex, ey = 14, 14
    paint_shape(c, ex, ey, ex + size, ey + size, emblem(size, ex, ey))

    unit, spacing = 4.0, 7.0
    segments, width = stroke_segments("TARNWICK", 86, 20, unit, spacing)
    paint_strokes(c, segments, 1.6, LOGO_INK)

    # "PLUGINS" in smaller letters, tracked out to the width of the name.
    small = 2.0
    bare = stroke_width("PLUGINS", small, 0)
    track = (width - bare) / 6
    segments, _ = stroke_segments("PLUGINS", 86, 52, small, track)
    paint_strokes(c, segments, 0.85, LOGO_ACCENT)

    # Within 256 colours it stores as 8 bits per pixel, run-length encoded.
    c.largest_colour_change = limit_colours(c, 256)
    return c


def limit_colours(canvas, limit):
    """Keeps the canvas within limit colours, so that it stores with a palette:
    the most used colours stay exactly as drawn (every flat area, line and
    stripe, which the texts and the check-box frames are matched against), and
    each rarer one, the odd anti-aliased edge pixel, becomes the nearest kept
    colour. Returns the largest change of one channel."""
    colours = canvas.colours()
    kept = colours[:limit]
    nearest = {colour: colour for colour in kept}
    for colour in colours[limit:]:
        nearest[colour] = min(kept, key=lambda k: sum((a - b) ** 2 for a, b in zip(colour, k)))
    for row in canvas.rows:
        row[:] = [nearest[colour] for colour in row]
    return max(max(abs(a - b) for a, b in zip(colour, nearest[colour])) for colour in colours)


# ---------------------------------------------------------------------------
# Bitmaps 203, 219, 220: button faces.

def make_button(width, word):
    height = 19
    c = Canvas(width, height, BUTTON_BORDER)
    for y in range(1, height - 1):
        c.hline(1, width - 1, y, mix(BUTTON_TOP, BUTTON_BOTTOM, (y - 1) / (height - 3)))
    c.hline(2, width - 2, 1, BUTTON_HIGHLIGHT)
    c.vline(1, 2, height - 2, mix(BUTTON_HIGHLIGHT, BUTTON_TOP, 0.5))
    c.hline(2, width - 2, height - 2, BUTTON_LOW)
    # Rounded corners: the band's colour, since the faces are drawn opaque.
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        c.set(x, y, FRAME)
    for x, y in ((1, 1), (width - 2, 1), (1, height - 2), (width - 2, height - 2)):
        c.set(x, y, mix(BUTTON_BORDER, BUTTON_TOP if y == 1 else BUTTON_BOTTOM, 0.3))
    tx = (width - pixel_text_width(word)) // 2
    ty = (height - 7) // 2
    draw_pixel_text(c, tx, ty, word, BUTTON_TEXT, BUTTON_TEXT_SHADOW)
    return c


# ---------------------------------------------------------------------------
# Bitmap 213: the corner button, nothing but pure white.

def make_corner():
    return Canvas(40, 40, (255, 255, 255))


# ---------------------------------------------------------------------------
# Bitmap 128: check-box strip. Frame order: empty, empty pressed, ticked,
# ticked pressed. The outer ring is the card's colour so the opaque frames
# sit seamlessly on the panel.

TICK = [
    ".........",
    ".........",
    ".......#.",
    "......##.",
    ".#...##..",
    ".##.##...",
    "..###....",
    "...#.....",
    ".........",
]

BOX_BORDER = (92, 108, 132)
BOX_BORDER_PRESSED = (44, 72, 118)
BOX_FILL = (254, 254, 254)
BOX_FILL_TOP = (236, 240, 246)
BOX_FILL_PRESSED = (204, 218, 238)
TICK_COLOUR = (30, 84, 168)


def make_checkbox():
    c = Canvas(52, 13, CARD)
    for frame in range(4):
        pressed = frame % 2 == 1
        ticked = frame >= 2
        x0 = frame * 13
        border = BOX_BORDER_PRESSED if pressed else BOX_BORDER
        c.fill(x0 + 1, 1, x0 + 12, 12, border)
        for y in range(2, 11):
            fill = BOX_FILL_PRESSED if pressed else mix(BOX_FILL_TOP, BOX_FILL, min(1.0, (y - 2) / 4))
            c.hline(x0 + 2, x0 + 11, y, fill)
        # Softened corners of the box.
        for x, y in ((1, 1), (11, 1), (1, 11), (11, 11)):
            c.set(x0 + x, y, mix(border, CARD, 0.55))
        if ticked:
            for row, bits in enumerate(TICK):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        c.set(x0 + 2 + col, 2 + row, TICK_COLOUR)
    return c


# ---------------------------------------------------------------------------
# Cursor 120: a pointing hand, 32 x 32, black outline, white inside, the rest
# transparent. The hot spot is the top pixel of the index fingertip.

HAND = [  # '#' black, '.' white, ' ' transparent; drawn from (HAND_X, HAND_Y)
    "     ##          ",
    "    #..#         ",
    "    #..#         ",
    "    #..#         ",
    "    #..#         ",
    "    #..###       ",
    "    #..#..###    ",
    "    #..#..#..##  ",
    "    #..#..#..#.# ",
    "### #..#..#..#..#",
    "#..##........#..#",
    "#...#...........#",
    " #..............#",
    "  #.............#",
    "  #............# ",
    "   #...........# ",
    "   #..........#  ",
    "    #.........#  ",
    "    #.........#  ",
    "    ###########  ",
]
HOTSPOT = (13, 10)
HAND_X = HOTSPOT[0] - 5   # column 5 of the art is the fingertip
HAND_Y = HOTSPOT[1]


def make_cursor():
    size = 32
    xor_rows = []
    and_rows = []
    for y in range(size):
        xor_bits = 0
        and_bits = 0
        for x in range(size):
            ay, ax = y - HAND_Y, x - HAND_X
            ch = " "
            if 0 <= ay < len(HAND) and 0 <= ax < len(HAND[ay]):
                ch = HAND[ay][ax]
            bit = 1 << (size - 1 - x)
            if ch == " ":
                and_bits |= bit          # screen shows through
            elif ch == ".":
                xor_bits |= bit          # white
            # '#': AND 0, XOR 0 gives black
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    palette = struct.pack("<4B4B", 0, 0, 0, 0, 255, 255, 255, 0)
    xor_data = b"".join(reversed(xor_rows))
    and_data = b"".join(reversed(and_rows))
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0,
                       len(xor_data) + len(and_data), 0, 0, 2, 0)
    image = info + palette + xor_data + and_data
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 2, 0, HOTSPOT[0], HOTSPOT[1], len(image), 6 + 16)
    return header + entry + image


# ---------------------------------------------------------------------------
# Icon MAINICON: the emblem at 32 x 32 and 16 x 16, 32 bits with alpha.

def icon_image(size):
    shape = emblem(size - 0.5, 0.25, 0.25)
    pixels = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        mask_row = bytearray(mask_stride)
        for x in range(size):
            colour, coverage = sample_pixel(shape, x, y)
            alpha = int(round(coverage * 255))
            if colour is None or alpha == 0:
                pixels += bytes(4)
                mask_row[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = colour
                pixels += bytes((b, g, r, alpha))
        mask += mask_row
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                       len(pixels) + len(mask), 0, 0, 0, 0)
    return info + bytes(pixels) + bytes(mask)


def make_icon():
    images = [icon_image(32), icon_image(16)]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for image, size in zip(images, (32, 16)):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return header + entries + b"".join(images)


# ---------------------------------------------------------------------------

def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(ART_DIR, exist_ok=True)
    os.makedirs(REFERENCE_DIR, exist_ok=True)
    background = make_background()
    write(ART_DIR, "background.bmp", background.smallest_bmp_bytes())
    print("background: %d colours, no channel moved by more than %d"
          % (len(background.colours()), background.largest_colour_change))
    faces = [
        ("cancel.bmp", make_button(58, "CANCEL")),
        ("install.bmp", make_button(60, "INSTALL")),
        ("finish.bmp", make_button(60, "FINISH")),
        ("remove.bmp", make_button(60, "REMOVE")),
        ("corner.bmp", make_corner()),
        ("checkbox.bmp", make_checkbox()),
    ]
    for name, canvas in faces:
        write(ART_DIR, name, canvas.smallest_bmp_bytes())
        # The same pixels at 24 bits, for the test that loads the stored form.
        if name != "corner.bmp":  # the test knows the corner: all pure white
            write(REFERENCE_DIR, name, canvas.bmp_bytes())
    write(ART_DIR, "hand.cur", make_cursor())
    write(ART_DIR, "installer.ico", make_icon())
    for name in sorted(os.listdir(ART_DIR)):
        print("%-15s %7d bytes" % (name, os.path.getsize(os.path.join(ART_DIR, name))))


if __name__ == "__main__":
    main()
