"""Draws the launcher's icon and writes it as a Windows .ico.

    launcher_icon.py OUTPUT.ico

Eight 32-bit images; the 256 px one is stored as PNG, the others as
bottom-up BGRA bitmaps with their AND mask, which every Windows version
reads.
"""

import io
import os
import struct
import sys

from PIL import Image, ImageChops, ImageFilter

import drawing as d
from skin_images import GOLD

SIZES = [32, 48, 64, 72, 80, 96, 128, 256]
MASTER = 512


def master():
    """A gold V before a pale moon on a night-blue rounded square, at MASTER px."""
    size = (MASTER, MASTER)
    m = MASTER / 256
    canvas = Image.new("RGBA", size, (0, 0, 0, 0))
    tile = d.rounded_mask(size, (8 * m, 8 * m, 248 * m, 248 * m), 52 * m)
    d.shadow(canvas, tile, 4 * m, (0, 0, 0, 120), offset=(0, round(2 * m)))
    sky = d.gradient(size, [(0, d.rgba("2a2668")), (0.6, d.rgba("171440")), (1, d.rgba("0c0a24"))])
    d.fill(canvas, tile, sky)
    rim = ImageChops.subtract(tile, d.rounded_mask(size, (14 * m, 14 * m, 242 * m, 242 * m), 46 * m))
    d.fill(canvas, rim, d.gradient(size, GOLD))
    # A pale full moon behind the letter, as on the launcher's background.
    cx, cy, r = 128 * m, 116 * m, 78 * m
    disc = d.ellipse_mask(size, (cx - r, cy - r, cx + r, cy + r))
    d.glow(canvas, disc, 14 * m, (255, 214, 160, 70))
    d.fill(canvas, disc, (255, 236, 200, 46))
    letter = d.text_mask(size, (128 * m, 138 * m), "V", d.font(d.TITLE_FONT, round(190 * m)), anchor="mm")
    d.glow(canvas, letter, 10 * m, (255, 170, 70, 150))
    d.shadow(canvas, letter.filter(ImageFilter.MaxFilter(5)), 2 * m, (10, 5, 20, 220), offset=(0, round(3 * m)))
    d.fill(canvas, letter, d.gradient(size, [(0.15, d.rgba("fff3cc")), (0.5, d.rgba("f2c15a")),
                                             (0.8, d.rgba("b7782a"))]))
    return canvas


def bitmap_entry(image):
    """BITMAPINFOHEADER, BGRA rows bottom-up, then a 1 bpp AND mask."""
    w, h = image.size
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    r, g, b, a = image.split()
    bgra = Image.merge("RGBA", (b, g, r, a)).transpose(Image.FLIP_TOP_BOTTOM).tobytes()
    stride = ((w + 31) // 32) * 4
    mask = bytearray()
    alpha = a.transpose(Image.FLIP_TOP_BOTTOM).load()
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            if alpha[x, y] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bgra + bytes(mask)


def png_entry(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=True)
    return out.getvalue()


def write_icon(path, art):
    images = []
    for size in SIZES:
        image = art.resize((size, size), Image.LANCZOS)
        images.append((size, png_entry(image) if size == 256 else bitmap_entry(image)))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, data in images:
        side = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    partial = path + ".partial"
    with open(partial, "wb") as out:
        out.write(directory)
        for _, data in images:
            out.write(data)
    os.replace(partial, path)


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: launcher_icon.py OUTPUT.ico")
    write_icon(argv[1], master())


if __name__ == "__main__":
    main(sys.argv)
