#!/usr/bin/env python3
"""Prints a small QR-looking PNG (140 x 140, black on white, three finder
squares and a fixed scatter of modules) as Base64: what a game sends in its
"pay" message. Only the standard library: the PNG is written by hand."""
import base64
import random
import struct
import sys
import zlib

MODULES, QUIET, SCALE = 25, 5, 4


def modules():
    grid = [[False] * MODULES for _ in range(MODULES)]
    rng = random.Random(5717)
    for y in range(MODULES):
        for x in range(MODULES):
            grid[y][x] = rng.random() < 0.5
    for top, left in ((0, 0), (0, MODULES - 7), (MODULES - 7, 0)):
        for y in range(-1, 8):
            for x in range(-1, 8):
                yy, xx = top + y, left + x
                if not (0 <= yy < MODULES and 0 <= xx < MODULES):
                    continue
                ring = max(abs(y - 3), abs(x - 3))
                grid[yy][xx] = ring in (0, 1, 3)  # 3x3 core, white ring, black frame, white edge
    return grid


def png(grid):
    side = (MODULES + 2 * QUIET) * SCALE
    rows = []
    for py in range(side):
        my = py // SCALE - QUIET
        row = bytearray([0])  # filter: none
        for px in range(side):
            mx = px // SCALE - QUIET
            dark = 0 <= my < MODULES and 0 <= mx < MODULES and grid[my][mx]
            row.append(0 if dark else 255)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)  # 8-bit greyscale
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    data = png(modules())
    if len(sys.argv) > 1:
        with open(sys.argv[1], "wb") as out:
            out.write(data)
    print(base64.b64encode(data).decode())
