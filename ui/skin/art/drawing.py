"""Drawing helpers for the launcher's artwork.

PIL draws shapes without anti-aliasing, so every shape is drawn as a mask at
SUPER times the size and scaled down. Everything is deterministic: the same
script gives the same bytes on every machine with the same fonts.
"""

import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

SUPER = 4
CHINESE_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
TITLE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
LATIN_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def font(path, size):
    return ImageFont.truetype(path, size)


def chinese(size):
    return font(CHINESE_FONT, size)


def rgba(hex_colour, alpha=255):
    value = hex_colour.lstrip("#")
    return tuple(int(value[i:i + 2], 16) for i in (0, 2, 4)) + (alpha,)


def smooth_mask(size, draw):
    """An anti-aliased L mask; draw(ImageDraw, scale) paints in 255."""
    big = Image.new("L", (size[0] * SUPER, size[1] * SUPER), 0)
    draw(ImageDraw.Draw(big), SUPER)
    return big.resize(size, Image.LANCZOS)


def scaled(box, scale):
    return [v * scale for v in box]


def rounded_mask(size, box, radius):
    return smooth_mask(size, lambda d, s: d.rounded_rectangle(scaled(box, s), radius * s, fill=255))


def ellipse_mask(size, box):
    return smooth_mask(size, lambda d, s: d.ellipse(scaled(box, s), fill=255))


def polygon_mask(size, points):
    return smooth_mask(size, lambda d, s: d.polygon([(x * s, y * s) for x, y in points], fill=255))


def line_mask(size, points, width):
    def draw(d, s):
        d.line([(x * s, y * s) for x, y in points], fill=255, width=round(width * s), joint="curve")
        r = width * s / 2
        for x, y in (points[0], points[-1]):
            d.ellipse((x * s - r, y * s - r, x * s + r, y * s + r), fill=255)
    return smooth_mask(size, draw)


def gradient(size, stops, horizontal=False):
    """An RGBA image shaded through stops [(position 0..1, (r, g, b, a)), ...]."""
    length = size[0] if horizontal else size[1]
    strip = Image.new("RGBA", (length, 1))
    pixels = strip.load()
    for i in range(length):
        t = i / max(length - 1, 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                f = 0 if p1 == p0 else (t - p0) / (p1 - p0)
                pixels[i, 0] = tuple(round(a + (b - a) * f) for a, b in zip(c0, c1))
                break
    if horizontal:
        return strip.resize(size, Image.NEAREST)
    return strip.rotate(-90, expand=True).transpose(Image.FLIP_LEFT_RIGHT).resize(size, Image.NEAREST)


def fill(canvas, mask, paint):
    """Composites paint (a colour or an image of canvas size) through mask."""
    if isinstance(paint, tuple):
        paint = Image.new("RGBA", canvas.size, paint)
    layer = paint.copy()
    alpha = ImageChops.multiply(layer.getchannel("A"), mask)
    layer.putalpha(alpha)
    canvas.alpha_composite(layer)


def shadow(canvas, mask, blur, colour=(0, 0, 0, 255), offset=(0, 0)):
    moved = ImageChops.offset(mask, *offset)
    fill(canvas, moved.filter(ImageFilter.GaussianBlur(blur)), colour)


def glow(canvas, mask, blur, colour):
    fill(canvas, mask.filter(ImageFilter.GaussianBlur(blur)), colour)


def text_mask(size, xy, text, face, anchor="la", spacing=0):
    """Text as a mask; spacing adds pixels between letters."""
    mask = Image.new("L", size, 0)
    draw = ImageDraw.Draw(mask)
    if not spacing:
        draw.text(xy, text, font=face, fill=255, anchor=anchor)
        return mask
    widths = [face.getlength(ch) for ch in text]
    total = sum(widths) + spacing * (len(text) - 1)
    x, y = xy
    if anchor[0] == "m":
        x -= total / 2
    elif anchor[0] == "r":
        x -= total
    for ch, w in zip(text, widths):
        draw.text((x, y), ch, font=face, fill=255, anchor="l" + anchor[1])
        x += w + spacing
    return mask


def write_text(canvas, xy, text, face, colour, anchor="la", spacing=0, shade=None):
    """Text with an optional soft dark shade behind it for legibility."""
    mask = text_mask(canvas.size, xy, text, face, anchor, spacing)
    if shade:
        shadow(canvas, mask, shade[0], shade[1], offset=(0, 1))
    fill(canvas, mask, colour)
    return mask


def stars(canvas, box, count, seed, brightest=220):
    rng = random.Random(seed)
    x0, y0, x1, y1 = box
    draw = ImageDraw.Draw(canvas)
    for _ in range(count):
        x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
        alpha = rng.randint(60, brightest)
        r = rng.choice((0.5, 0.5, 0.5, 1.0, 1.4))
        draw.ellipse((x - r, y - r, x + r, y + r), fill=(255, 250, 235, alpha))


def ridge(width, base, height, seed, roughness=0.55, steps=7):
    """A mountain skyline by midpoint displacement: list of (x, y) points."""
    rng = random.Random(seed)
    heights = [rng.uniform(0.3, 1.0), rng.uniform(0.3, 1.0)]
    spread = 1.0
    for _ in range(steps):
        refined = []
        for a, b in zip(heights, heights[1:]):
            refined += [a, (a + b) / 2 + rng.uniform(-spread, spread) * 0.5]
        heights = refined + [heights[-1]]
        spread *= roughness
    lo, hi = min(heights), max(heights)
    n = len(heights) - 1
    return [(width * i / n, base - height * (h - lo) / (hi - lo or 1)) for i, h in enumerate(heights)]


def mountains(canvas, box, layers, seed):
    """Layers of ridges, back to front: [(colour, base, height), ...]."""
    x0, y0, x1, y1 = box
    width = x1 - x0
    for i, (colour, base, height) in enumerate(layers):
        points = [(x0 + x, y) for x, y in ridge(width, base, height, seed + i)]
        outline = points + [(x1, y1), (x0, y1)]
        fill(canvas, polygon_mask(canvas.size, outline), colour)


def moon(canvas, centre, radius, colour=(255, 241, 214, 255)):
    cx, cy = centre
    size = canvas.size
    halo = ellipse_mask(size, (cx - radius * 3, cy - radius * 3, cx + radius * 3, cy + radius * 3))
    glow(canvas, halo, radius * 1.6, (255, 214, 160, 60))
    disc = ellipse_mask(size, (cx - radius, cy - radius, cx + radius, cy + radius))
    glow(canvas, disc, radius * 0.35, (255, 230, 190, 160))
    fill(canvas, disc, colour)
    # A few soft craters keep the disc from looking flat.
    for dx, dy, r, a in ((-0.35, -0.2, 0.22, 30), (0.3, 0.25, 0.16, 26), (0.05, 0.45, 0.12, 22)):
        crater = ellipse_mask(size, (cx + dx * radius - r * radius, cy + dy * radius - r * radius,
                                     cx + dx * radius + r * radius, cy + dy * radius + r * radius))
        fill(canvas, crater.filter(ImageFilter.GaussianBlur(radius * 0.05)), (190, 160, 130, a))


def window_shape(size, box, radius, blur=6, strength=150):
    """A transparent canvas with a soft shadow around the rounded shape box;
    returns (canvas, shape mask)."""
    canvas = Image.new("RGBA", size, (0, 0, 0, 0))
    mask = rounded_mask(size, box, radius)
    shadow(canvas, mask, blur, (0, 0, 0, strength), offset=(0, 2))
    return canvas, mask


def clip(layer, mask):
    """layer restricted to mask (alpha multiplied)."""
    result = layer.copy()
    result.putalpha(ImageChops.multiply(layer.getchannel("A"), mask))
    return result


def save(image, path, alpha):
    """8-bit PNG: RGBA (colour type 6) with alpha, RGB (type 2) without.
    Nearly clear pixels become clear: a layered window takes the mouse on
    every pixel that is not fully transparent, seen or not."""
    if alpha:
        image = image.copy()
        image.putalpha(image.getchannel("A").point(lambda a: 0 if a < 8 else a))
    else:
        image = image.convert("RGB")
    image.save(path, "PNG", optimize=True)
