#!/usr/bin/env python3
"""Writes movie.swf, the sample gadget's movie: a compressed Flash movie of one
frame that shows a clock face with two hands. Run it again only to change the
movie; its output is kept in the source tree."""
import struct
import sys
import zlib


class Bits:
    def __init__(self):
        self.bits = []

    def u(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def s(self, value, n):
        self.u(value & ((1 << n) - 1), n)

    def bytes(self):
        while len(self.bits) % 8:
            self.bits.append(0)
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


def signed_bits(*values):
    return max(max(abs(v) for v in values).bit_length() + 1, 2)


def rect(xmin, xmax, ymin, ymax):
    b = Bits()
    n = signed_bits(xmin, xmax, ymin, ymax)
    b.u(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.s(v, n)
    return b.bytes()


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 63, len(body)) + body


def edge(b, dx, dy):
    n = signed_bits(dx, dy)
    b.u(1, 1)  # edge record
    b.u(1, 1)  # straight
    b.u(n - 2, 4)
    b.u(1, 1)  # general line
    b.s(dx, n)
    b.s(dy, n)


def move(b, x, y, fill=None, line=None):
    b.u(0, 1)
    b.u(0, 1)  # no new styles
    b.u(1 if line is not None else 0, 1)
    b.u(1 if fill is not None else 0, 1)  # fill style 1
    b.u(0, 1)  # fill style 0
    b.u(1, 1)  # move to
    n = signed_bits(x, y)
    b.u(n, 5)
    b.s(x, n)
    b.s(y, n)
    if fill is not None:
        b.u(fill, 1)
    if line is not None:
        b.u(line, 1)


def shape():
    size = 160 * 20  # twips
    c = size // 2
    body = struct.pack("<H", 1) + rect(0, size, 0, size)
    body += bytes([1, 0x00, 0xF4, 0xF1, 0xE6])  # one solid fill: paper white
    body += bytes([1]) + struct.pack("<H", 60) + bytes([0x30, 0x3A, 0x48])  # one line: slate
    b = Bits()
    b.u(1, 4)  # fill index bits
    b.u(1, 4)  # line index bits
    # The face: an octagon around the centre.
    r, k = 70 * 20, 29 * 20
    points = [(c - k, c - r), (c + k, c - r), (c + r, c - k), (c + r, c + k),
              (c + k, c + r), (c - k, c + r), (c - r, c + k), (c - r, c - k)]
    move(b, *points[0], fill=1, line=1)
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        edge(b, x1 - x0, y1 - y0)
    # The hands: ten past ten.
    move(b, c, c, fill=0, line=1)
    edge(b, -30 * 20, -20 * 20)
    move(b, c, c, line=1)
    edge(b, 20 * 20, -48 * 20)
    b.u(0, 6)  # end of shape
    return tag(2, body + b.bytes())


def place():
    m = Bits()
    m.u(0, 1)  # no scale
    m.u(0, 1)  # no rotation
    m.u(2, 5)  # translate bits
    m.s(0, 2)
    m.s(0, 2)
    return tag(26, bytes([0x06]) + struct.pack("<HH", 1, 1) + m.bytes())


def movie():
    body = rect(0, 160 * 20, 0, 160 * 20) + struct.pack("<HH", 1 << 8, 1)  # 1 frame a second, 1 frame
    body += tag(9, bytes([0x30, 0x3A, 0x48]))  # background
    body += shape() + place() + tag(1, b"") + tag(0, b"")
    length = 8 + len(body)
    return b"CWS" + bytes([8]) + struct.pack("<I", length) + zlib.compress(body, 9)


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "TovikMiniClock/movie.swf", "wb") as f:
        f.write(movie())
