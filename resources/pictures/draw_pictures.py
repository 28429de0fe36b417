#!/usr/bin/env python3
"""Draws the installer's pictures and writes them next to this script.

bitmap140.bmp  the host's word mark "TOVIK", black on white, 83 x 21
bitmap148.bmp  a white gear on a rounded teal square, 50 x 50
bitmap149.bmp  the same picture (the host-missing dialog's copy)
icon153.ico    the same gear at 16, 32 and 48 pixels, with transparency

Plain Python, no imaging library: shapes are tested point by point on a
finer grid and averaged, which gives smooth edges; the files are written
byte by byte. Run it again after a change and commit its output.
"""

import math
import os
import struct

SUPERSAMPLE = 8
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
TEAL = (0, 128, 128)


def coverage(width, height, inside):
    """Fraction of each pixel covered by the shape inside(x, y) (pixel units)."""
    rows = []
    n = SUPERSAMPLE
    for y in range(height):
        row = []
        for x in range(width):
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                        hits += 1
            row.append(hits / (n * n))
        rows.append(row)
    return rows


def blend(a, b, t):
    return tuple(round(a[i] * (1 - t) + b[i] * t) for i in range(3))


# --- shapes -----------------------------------------------------------------

def rounded_square(size, radius):
    def inside(x, y):
        cx = min(max(x, radius), size - radius)
        cy = min(max(y, radius), size - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    return inside


def gear(cx, cy, outer, root, hole, teeth):
    """A gear: a disc of radius root with teeth up to outer, and a hole."""
    tooth_half_angle = math.pi / teeth * 0.5

    def inside(x, y):
        dx, dy = x - cx, y - cy
        r = math.hypot(dx, dy)
        if r <= hole:
            return False
        if r <= root:
            return True
        if r > outer:
            return False
        angle = math.atan2(dy, dx) % (2 * math.pi / teeth)
        angle = min(angle, 2 * math.pi / teeth - angle)
        # Teeth narrow slightly towards their tips.
        taper = 1.0 - 0.25 * (r - root) / (outer - root)
        return angle <= tooth_half_angle * 1.25 * taper
    return inside


def gear_picture(size):
    """RGBA rows: the teal rounded square with the gear, transparent corners."""
    square = coverage(size, size, rounded_square(size, size * 0.2))
    c = size / 2
    wheel = coverage(size, size, gear(c, c, size * 0.36, size * 0.27, size * 0.12, 8))
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            colour = blend(TEAL, WHITE, wheel[y][x])
            row.append(colour + (round(255 * square[y][x]),))
        rows.append(row)
    return rows


# The word mark: block letters built from strokes (line segments with a pen
# width) and rings, in a box of the letter height.
def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def word_mark(width, height):
    top, bottom = 4.0, 17.0
    pen = 1.6  # half the stroke width
    strokes = []
    rings = []
    x = 9.0
    # T
    strokes += [(x, top + pen, x + 11, top + pen), (x + 5.5, top + pen, x + 5.5, bottom)]
    x += 15
    # O, an ellipse ring
    rings.append((x + 6, (top + bottom) / 2, 6, (bottom - top) / 2))
    x += 16
    # V
    strokes += [(x, top, x + 6, bottom - 0.5), (x + 6, bottom - 0.5, x + 12, top)]
    x += 16
    # I
    strokes += [(x + 1.5, top, x + 1.5, bottom)]
    x += 7
    # K
    middle = (top + bottom) / 2 + 0.5
    strokes += [(x + pen, top, x + pen, bottom), (x + pen + 1, middle, x + 11, top),
                (x + pen + 3.5, middle - 2, x + 11, bottom)]

    def inside(px, py):
        for ax, ay, bx, by in strokes:
            if py < top or py > bottom:
                continue
            if segment_distance(px, py, ax, ay, bx, by) <= pen:
                return True
        for cx, cy, rx, ry in rings:
            outer = ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2
            inner = ((px - cx) / (rx - 2 * pen)) ** 2 + ((py - cy) / (ry - 2 * pen)) ** 2
            if outer <= 1.0 and inner > 1.0:
                return True
        return False

    ink = coverage(width, height, inside)
    return [[blend(WHITE, BLACK, ink[y][x]) for x in range(width)] for y in range(height)]


# --- files ------------------------------------------------------------------

def bmp_24(rows):
    """A Windows bitmap file: 24 bits per pixel, rows bottom-up, padded to 4."""
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in (p[:3] for p in row):
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def icon_image(rows):
    """One icon image: a 32-bit bitmap (height doubled) and its AND mask."""
    size = len(rows)
    xor = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + len(mask),
                       0, 0, 0, 0)
    return info + xor + mask


def ico(images):
    count = len(images)
    directory = struct.pack('<HHH', 0, 1, count)
    offset = 6 + 16 * count
    data = bytearray()
    for rows in images:
        image = icon_image(rows)
        size = len(rows)
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32,
                                 len(image), offset + len(data))
        data += image
    return directory + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))

    def write(name, data):
        with open(os.path.join(here, name), 'wb') as out:
            out.write(data)

    write('bitmap140.bmp', bmp_24(word_mark(83, 21)))
    # The bitmaps have no transparency: the corners are the dialogs' white.
    square = [[blend(WHITE, p[:3], p[3] / 255) for p in row] for row in gear_picture(50)]
    write('bitmap148.bmp', bmp_24(square))
    write('bitmap149.bmp', bmp_24(square))
    write('icon153.ico', ico([gear_picture(s) for s in (16, 32, 48)]))


if __name__ == '__main__':
    main()
