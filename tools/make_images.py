#!/usr/bin/env python3
"""Draws the seven images built into the client and writes them as 8-bit RGBA PNG files.

Usage: tools/make_images.py [output directory, default resources/]

Standard library only. The files are committed; run this again only to change a picture.
"""
import math
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def put(self, x, y, color, coverage=1.0):
        if not (0 <= x < self.width and 0 <= y < self.height) or coverage <= 0:
            return
        r, g, b = color[:3]
        a = (color[3] if len(color) > 3 else 255) * min(coverage, 1.0)
        old = self.pixels[y][x]
        out_a = a + old[3] * (1 - a / 255)
        if out_a <= 0:
            return
        mix = [(c * a + o * old[3] * (1 - a / 255)) / out_a for c, o in zip((r, g, b), old[:3])]
        self.pixels[y][x] = tuple(int(round(v)) for v in mix) + (int(round(out_a)),)

    def shape(self, inside, color, samples=4):
        """Fills where inside(x, y) holds, anti-aliased by supersampling each pixel."""
        for y in range(self.height):
            for x in range(self.width):
                hits = sum(inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                           for i in range(samples) for j in range(samples))
                self.put(x, y, color, hits / (samples * samples))

    def outline(self, color):
        """Gives every transparent pixel next to a drawn one the outline colour."""
        drawn = [[p[3] > 96 for p in row] for row in self.pixels]
        for y in range(self.height):
            for x in range(self.width):
                if drawn[y][x]:
                    continue
                if any(0 <= x + dx < self.width and 0 <= y + dy < self.height
                       and drawn[y + dy][x + dx]
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    self.put(x, y, color)

    def png(self):
        raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def in_rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def in_ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def in_bar(x0, y0, x1, y1, half_width):
    """A thick line segment."""
    length = math.hypot(x1 - x0, y1 - y0)

    def inside(x, y):
        t = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length)
        if not 0 <= t <= 1:
            return False
        return abs((x - x0) * (y1 - y0) - (y - y0) * (x1 - x0)) / length <= half_width
    return inside


# Lower-case letters (and the capital Q) on a 5 by 7 grid.
LETTERS = {
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "n": [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    "d": ["....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
}


def logo():
    """The game's name in gold letters with a dark edge, on transparency: 172 by 43."""
    c = Canvas(172, 43)
    cell_w, cell_h, gap = 4, 5, 1
    text = "Quendris"
    total = len(text) * (5 * cell_w + gap) - gap
    left, top = (c.width - total) // 2, (c.height - 7 * cell_h) // 2
    for n, letter in enumerate(text):
        for row, line in enumerate(LETTERS[letter]):
            for col, mark in enumerate(line):
                if mark != "#":
                    continue
                for y in range(top + row * cell_h, top + (row + 1) * cell_h):
                    shade = (y - top) / (7 * cell_h)
                    gold = (255, int(236 - 110 * shade), int(140 - 120 * shade))
                    for x in range(cell_w):
                        c.put(left + n * (5 * cell_w + gap) + col * cell_w + x, y, gold)
    c.outline((48, 24, 0))
    return c


def padlock():
    """A closed padlock: 21 by 21."""
    c = Canvas(21, 21)
    c.shape(lambda x, y: y < 10.5 and in_ring(10.5, 8, 6.2, 3.8)(x, y), (176, 180, 196))
    c.shape(in_rect(3, 9, 18, 20), (214, 170, 48))
    c.shape(lambda x, y: (x - 10.5) ** 2 + (y - 13) ** 2 <= 2.2 ** 2
            or in_rect(9.8, 13, 11.2, 17.5)(x, y), (60, 40, 8))
    c.outline((24, 24, 24))
    return c


def no_fighting():
    """A sword under a red prohibition sign: 17 by 17."""
    c = Canvas(17, 17)
    c.shape(in_bar(4, 13, 13, 4, 1.0), (208, 212, 224))
    c.shape(in_bar(3, 10, 7, 14, 0.9), (150, 100, 40))
    c.shape(in_bar(2.5, 14.5, 4.5, 12.5, 1.1), (110, 70, 20))
    c.shape(in_ring(8.5, 8.5, 8.2, 6.2), (224, 16, 16))
    c.shape(in_bar(3.2, 3.2, 13.8, 13.8, 1.1), (224, 16, 16))
    return c


def sleeping():
    """The letters Zzz, large to small: 17 by 17."""
    c = Canvas(17, 17)
    color = (200, 220, 255)
    for left, top, size in ((1, 8, 8), (8, 3, 5), (13, 0, 3)):
        c.shape(in_rect(left, top, left + size, top + 1.2), color)
        c.shape(in_rect(left, top + size - 1.2, left + size, top + size), color)
        c.shape(in_bar(left + size - 0.6, top + 1, left + 0.6, top + size - 1, 0.65), color)
    c.outline((16, 16, 48))
    return c


def hand(color):
    """An open hand in the colour with a dark edge: 17 by 17."""
    c = Canvas(17, 17)
    fingers = ((4.5, 4.0), (6.7, 2.0), (8.9, 2.5), (11.1, 4.5))
    parts = [in_rect(4.5, 8, 13.1, 14.5)]
    parts += [in_rect(x, top, x + 1.8, 9) for x, top in fingers]
    parts.append(in_bar(5, 12, 2.2, 8.2, 0.95))
    c.shape(lambda x, y: any(part(x, y) for part in parts), color)
    c.outline((20, 20, 20))
    return c


IMAGES = [
    ("logo.png", logo),
    ("scroll_lock.png", padlock),
    ("status_no_fighting.png", no_fighting),
    ("status_sleeping.png", sleeping),
    ("status_red_hand.png", lambda: hand((220, 40, 40))),
    ("status_blue_hand.png", lambda: hand((120, 192, 255))),
    ("status_green_hand.png", lambda: hand((48, 200, 64))),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    os.makedirs(out, exist_ok=True)
    for name, draw in IMAGES:
        with open(os.path.join(out, name), "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
