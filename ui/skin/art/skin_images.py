"""Draws the ten images of the skin package.

    skin_images.py OUTPUT_FOLDER

Sizes and alpha are those the layouts expect; positions drawn here follow the
controls of skin.xml, login.xml and pay.xml.
"""

import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

import drawing as d

NIGHT = [(0.0, d.rgba("0b0f26")), (0.45, d.rgba("1d1d4a")), (0.75, d.rgba("4a2f63")),
         (0.92, d.rgba("b0566a")), (1.0, d.rgba("e8935f"))]
GOLD = [(0.0, d.rgba("fff1c4")), (0.5, d.rgba("f2c15a")), (1.0, d.rgba("b7782a"))]
PANEL = [(0.0, d.rgba("1b1f3b")), (1.0, d.rgba("11132a"))]


def scene(size, horizon, seed, moon_at=None, moon_radius=40):
    """A night landscape: sky, stars, moon, three ridges and a mist band."""
    w, h = size
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    sky = d.gradient((w, horizon), NIGHT)
    image.alpha_composite(sky)
    d.stars(image, (0, 0, w, horizon * 0.7), int(w * horizon / 2200), seed)
    if moon_at:
        d.moon(image, moon_at, moon_radius)
    image.alpha_composite(Image.new("RGBA", (w, h - horizon), d.rgba("0a0a1c")), (0, horizon))
    d.mountains(image, (0, 0, w, h), [
        (d.rgba("3a2d5c"), horizon - 10, horizon * 0.38),
        (d.rgba("241d42"), horizon + 20, horizon * 0.30),
        (d.rgba("120f26"), horizon + 55, horizon * 0.22),
    ], seed)
    mist = d.gradient((w, 90), [(0, d.rgba("c07a8a", 0)), (0.5, d.rgba("c07a8a", 40)), (1, d.rgba("c07a8a", 0))])
    image.alpha_composite(mist, (0, horizon - 40))
    return image


def spire(canvas, base_x, base_y, height, colour):
    """A thin castle tower on a ridge: the world's landmark."""
    w = height * 0.12
    points = [(base_x - w, base_y), (base_x - w * 0.7, base_y - height * 0.7), (base_x - w * 1.1, base_y - height * 0.72),
              (base_x, base_y - height), (base_x + w * 1.1, base_y - height * 0.72), (base_x + w * 0.7, base_y - height * 0.7),
              (base_x + w, base_y)]
    d.fill(canvas, d.polygon_mask(canvas.size, points), colour)
    window = d.ellipse_mask(canvas.size, (base_x - 2, base_y - height * 0.55, base_x + 2, base_y - height * 0.55 + 5))
    d.glow(canvas, window, 4, (255, 200, 120, 200))
    d.fill(canvas, window, (255, 214, 150, 255))


def shimmer(canvas, x, rows, seed=5):
    """The moon's reflection on still water: short bright strokes that
    narrow and fade with distance."""
    rng = random.Random(seed)
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    top, bottom = rows
    for y in range(top, bottom, 3):
        t = (y - top) / (bottom - top)
        half = 46 * (1 - t) + 8
        for _ in range(3):
            cx = x + rng.uniform(-half, half)
            length = rng.uniform(6, 22) * (1 - t * 0.6)
            draw.line((cx - length / 2, y, cx + length / 2, y), fill=(255, 228, 180, round(150 * (1 - t))), width=1)
    canvas.alpha_composite(layer.filter(ImageFilter.GaussianBlur(0.6)))


def title(canvas, centre, size, text="Vyrn"):
    """The game's name in gold with a warm glow and a dark outline."""
    face = d.font(d.TITLE_FONT, size)
    mask = d.text_mask(canvas.size, centre, text, face, anchor="mm", spacing=size // 14)
    d.glow(canvas, mask, size * 0.25, (255, 170, 80, 110))
    d.shadow(canvas, mask.filter(ImageFilter.MaxFilter(5)), 2, (20, 10, 30, 230), offset=(0, 3))
    box = mask.getbbox()
    shade = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    shade.alpha_composite(d.gradient((box[2] - box[0], box[3] - box[1]), GOLD), (box[0], box[1]))
    d.fill(canvas, mask, shade)


def emblem(size, box):
    """The Vyrn badge: a gold-rimmed shield with a crescent and a V."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    canvas = Image.new("RGBA", size, (0, 0, 0, 0))

    def shield(inset):
        return [(x0 + inset, y0 + inset), (x1 - inset, y0 + inset), (x1 - inset, y0 + h * 0.55),
                (x0 + w / 2, y1 - inset * 1.4), (x0 + inset, y0 + h * 0.55)]

    outer = d.polygon_mask(size, shield(0))
    d.shadow(canvas, outer, 5, (0, 0, 0, 160), offset=(0, 3))
    rim = Image.new("RGBA", size, (0, 0, 0, 0))
    rim.alpha_composite(d.gradient((w, h), GOLD), (x0, y0))
    d.fill(canvas, outer, rim)
    inner = d.polygon_mask(size, shield(w * 0.07))
    field = Image.new("RGBA", size, (0, 0, 0, 0))
    field.alpha_composite(d.gradient((w, h), [(0, d.rgba("3b2f74")), (1, d.rgba("14102e"))]), (x0, y0))
    d.fill(canvas, inner, field)
    cx, cy, r = x0 + w * 0.66, y0 + h * 0.28, w * 0.13
    crescent = d.ImageChops.subtract(d.ellipse_mask(size, (cx - r, cy - r, cx + r, cy + r)),
                                     d.ellipse_mask(size, (cx - r * 0.55, cy - r * 1.15, cx + r * 1.35, cy + r * 0.75)))
    d.fill(canvas, crescent, d.rgba("ffe7b0"))
    letter = d.text_mask(size, (x0 + w * 0.47, y0 + h * 0.52), "V", d.font(d.TITLE_FONT, round(h * 0.55)), anchor="mm")
    d.glow(canvas, letter, h * 0.05, (255, 190, 90, 150))
    d.fill(canvas, letter, rim)
    return canvas


def background():
    """Main window, 980 x 520: the title over a night landscape; the bottom
    band stays dark for the white progress text and the bar."""
    size = (980, 520)
    shape_box = (6, 4, 974, 516)
    canvas, shape = d.window_shape(size, shape_box, 14)
    art = scene(size, 330, seed=7, moon_at=(770, 118), moon_radius=46)
    spire(art, 248, 318, 96, d.rgba("1a1534"))
    lake = d.gradient((968, 70), [(0, d.rgba("6a4a7a", 150)), (0.35, d.rgba("3a2d5c", 90)), (1, d.rgba("3a2d5c", 0))])
    art.alpha_composite(lake, (6, 392))
    shimmer(art, 770, (394, 450))
    title(art, (490, 178), 124)
    subtitle = d.font(d.LATIN_FONT, 17)
    d.write_text(art, (490, 272), "HARROWEN EDITION", subtitle, d.rgba("f3dcb0", 230), anchor="mm", spacing=7,
                 shade=(3, (0, 0, 0, 200)))
    d.write_text(art, (490, 306), "穿越月下群山，开启你的维恩之旅", d.chinese(18), d.rgba("e9e2f5", 220), anchor="mm",
                 shade=(3, (0, 0, 0, 220)))
    band = d.gradient(size, [(0, (0, 0, 0, 0)), (0.80, (6, 6, 18, 0)), (0.87, (6, 6, 18, 200)), (1, (4, 4, 12, 245))])
    art.alpha_composite(band)
    rule = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(rule).line((40, 462, 940, 462), fill=d.rgba("f2c15a", 70), width=1)
    art.alpha_composite(rule)
    d.fill(canvas, shape, art)
    edge = d.ImageChops.subtract(shape, d.rounded_mask(size, (7, 5, 973, 515), 13))
    d.fill(canvas, edge, d.rgba("f2c15a", 120))
    return canvas


def progress_track():
    """917 x 18, opaque: a recessed dark groove."""
    w, h = 917, 18
    image = d.gradient((w, h), [(0, d.rgba("07070f")), (0.5, d.rgba("141527")), (1, d.rgba("1f2138"))])
    draw = ImageDraw.Draw(image)
    draw.line((0, 0, w, 0), fill=d.rgba("000000"))
    draw.line((0, h - 1, w, h - 1), fill=d.rgba("3a3552"))
    draw.line((0, 0, 0, h), fill=d.rgba("000000"))
    draw.line((w - 1, 0, w - 1, h), fill=d.rgba("2a2740"))
    return image


def progress_fill():
    """917 x 18, opaque: a bright gold bar with a gloss and fine slants."""
    w, h = 917, 18
    image = d.gradient((w, h), [(0, d.rgba("fff0b8")), (0.45, d.rgba("f4bf4f")), (0.55, d.rgba("e09d2e")),
                                (1, d.rgba("a8621c"))])
    slants = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(slants)
    for x in range(-h, w + h, 14):
        draw.polygon([(x, h), (x + 6, h), (x + 6 + h, 0), (x + h, 0)], fill=(255, 255, 255, 34))
    image.alpha_composite(slants)
    draw = ImageDraw.Draw(image)
    draw.line((0, 0, w, 0), fill=d.rgba("fff8de"))
    draw.line((0, h - 1, w, h - 1), fill=d.rgba("7a4514"))
    return image


def glyph_button(size, paint):
    canvas = Image.new("RGBA", size, (0, 0, 0, 0))
    paint(canvas)
    return canvas


def minimise_glyph():
    """18 x 18: a bar, light on the dark header."""
    return glyph_button((18, 18), lambda c: d.fill(c, d.line_mask(c.size, [(3.5, 12), (14.5, 12)], 2.2),
                                                   d.rgba("efe6d2")))


def close_glyph():
    """19 x 18: a cross."""
    def paint(c):
        cross = d.ImageChops.lighter(d.line_mask(c.size, [(4.5, 4), (14.5, 14)], 2.2),
                                     d.line_mask(c.size, [(14.5, 4), (4.5, 14)], 2.2))
        d.fill(c, cross, d.rgba("efe6d2"))
    return glyph_button((19, 18), paint)


def pay_close():
    """32 x 32: a gold ring with a cross."""
    def paint(c):
        ring = d.ellipse_mask(c.size, (2, 2, 30, 30))
        d.fill(c, ring, d.rgba("f2c15a"))
        d.fill(c, d.ellipse_mask(c.size, (4, 4, 28, 28)), d.rgba("221d44"))
        cross = d.ImageChops.lighter(d.line_mask(c.size, [(11, 11), (21, 21)], 2.4),
                                     d.line_mask(c.size, [(21, 11), (11, 21)], 2.4))
        d.fill(c, cross, d.rgba("ffe9b8"))
    return glyph_button((32, 32), paint)


def link_button(size, caption, icon, filled):
    """A pill with an icon and a Chinese caption: gold filled or outlined."""
    w, h = size
    canvas = Image.new("RGBA", size, (0, 0, 0, 0))
    pill = d.rounded_mask(size, (1, 1, w - 1, h - 1), (h - 2) / 2)
    if filled:
        d.fill(canvas, pill, d.gradient(size, GOLD))
        ink = d.rgba("2a1a08")
    else:
        d.fill(canvas, pill, d.rgba("f2c15a"))
        d.fill(canvas, d.rounded_mask(size, (2.5, 2.5, w - 2.5, h - 2.5), (h - 5) / 2),
               d.gradient(size, [(0, d.rgba("2d2858")), (1, d.rgba("1a173a"))]))
        ink = d.rgba("ffe7b0")
    icon(canvas, (w * 0.5 - 34, h / 2), ink)
    d.write_text(canvas, (w * 0.5 + 10, h / 2 + 1), caption, d.chinese(19), ink, anchor="mm")
    return canvas


def house_icon(canvas, centre, ink):
    x, y = centre
    roof = d.polygon_mask(canvas.size, [(x - 9, y - 1), (x, y - 9), (x + 9, y - 1)])
    body = d.rounded_mask(canvas.size, (x - 6.5, y - 2, x + 6.5, y + 8), 1)
    door = d.rounded_mask(canvas.size, (x - 2, y + 2, x + 2, y + 8), 1)
    d.fill(canvas, d.ImageChops.subtract(d.ImageChops.lighter(roof, body), door), ink)


def headset_icon(canvas, centre, ink):
    x, y = centre
    size = canvas.size
    band = d.ImageChops.subtract(d.ellipse_mask(size, (x - 9, y - 9, x + 9, y + 9)),
                                 d.ellipse_mask(size, (x - 7, y - 7, x + 7, y + 7)))
    band = d.ImageChops.multiply(band, d.rounded_mask(size, (x - 10, y - 10, x + 10, y + 1), 0))
    ears = d.ImageChops.lighter(d.rounded_mask(size, (x - 10, y - 1, x - 5, y + 7), 2),
                                d.rounded_mask(size, (x + 5, y - 1, x + 10, y + 7), 2))
    mic = d.line_mask(size, [(x + 7.5, y + 6), (x + 4, y + 9.5), (x - 1, y + 9.5)], 1.6)
    d.fill(canvas, d.ImageChops.lighter(d.ImageChops.lighter(band, ears), mic), ink)


def login_background():
    """Login window, 980 x 648: a panel with a dark header (its buttons at
    915..955, 65..83), a landscape column on the left, the link buttons'
    row and a framed place for the browser at 320,203..928,576."""
    size = (980, 648)
    panel_box = (12, 40, 968, 636)
    canvas, shape = d.window_shape(size, panel_box, 12)
    body = Image.new("RGBA", size, (0, 0, 0, 0))
    body.alpha_composite(d.gradient(size, [(0, d.rgba("232647")), (1, d.rgba("151731"))]))
    header = d.gradient((size[0], 100), [(0, d.rgba("0f1128")), (1, d.rgba("1a1c3a"))])
    body.alpha_composite(header, (0, 40))
    column = scene((300, 496), 250, seed=21, moon_at=(210, 80), moon_radius=32)
    spire(column, 92, 242, 76, d.rgba("1a1534"))
    fade = d.gradient((300, 496), [(0, (0, 0, 0, 0)), (0.5, (0, 0, 0, 0)), (1, (6, 6, 18, 230))])
    column.alpha_composite(fade)
    body.alpha_composite(column, (0, 140))
    draw = ImageDraw.Draw(body)
    draw.line((300, 140, 300, 636), fill=d.rgba("f2c15a", 90))
    draw.line((12, 140, 968, 140), fill=d.rgba("f2c15a", 90))
    d.write_text(body, (150, 470), "欢迎回来", d.chinese(28), d.rgba("ffe7b0"), anchor="mm", shade=(4, (0, 0, 0, 255)))
    d.write_text(body, (150, 508), "登录后即可进入维恩的世界", d.chinese(15), d.rgba("d9d2ea"), anchor="mm",
                 shade=(3, (0, 0, 0, 255)))
    d.write_text(body, (150, 596), "HARROWEN", d.font(d.LATIN_FONT, 13), d.rgba("f2c15a", 170), anchor="mm",
                 spacing=6)
    d.write_text(body, (186, 76), "Vyrn启动器", d.chinese(24), d.rgba("ffe7b0"), anchor="lm",
                 shade=(3, (0, 0, 0, 200)))
    d.write_text(body, (186, 106), "账号登录 · 安全快捷", d.chinese(14), d.rgba("a9a3c4"), anchor="lm")
    d.write_text(body, (330, 174), "快捷入口", d.chinese(15), d.rgba("a9a3c4"), anchor="lm")
    browser = (320, 203, 928, 576)
    frame = d.rounded_mask(size, (browser[0] - 8, browser[1] - 8, browser[2] + 8, browser[3] + 8), 8)
    d.shadow(body, frame, 6, (0, 0, 0, 200), offset=(0, 3))
    d.fill(body, frame, d.rgba("0c0d20"))
    d.fill(body, d.ImageChops.subtract(frame, d.rounded_mask(size, (browser[0] - 7, browser[1] - 7, browser[2] + 7,
                                                                     browser[3] + 7), 7)), d.rgba("f2c15a", 130))
    d.fill(body, d.rounded_mask(size, browser, 2), d.rgba("f4f2f8"))
    d.write_text(body, (624, 390), "正在加载登录页面…", d.chinese(16), d.rgba("8a86a0"), anchor="mm")
    d.write_text(body, (624, 600), "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。", d.chinese(12),
                 d.rgba("8f8aa8"), anchor="mm")
    d.write_text(body, (624, 618), "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。", d.chinese(12),
                 d.rgba("8f8aa8"), anchor="mm")
    d.fill(canvas, shape, body)
    # The badge stands out above the panel and so shapes the window's outline.
    canvas.alpha_composite(emblem(size, (40, 8, 160, 140)))
    return canvas


def pay_background():
    """Pay window, 900 x 535: header with the close button's place at
    850..882, 14..46, an information column, and a white card around the
    QR code at 561,236..701,376 with its caption."""
    size = (900, 535)
    panel_box = (8, 8, 892, 527)
    canvas, shape = d.window_shape(size, panel_box, 14)
    body = Image.new("RGBA", size, (0, 0, 0, 0))
    body.alpha_composite(d.gradient(size, PANEL))
    body.alpha_composite(d.gradient((size[0], 92), [(0, d.rgba("0d0f24")), (1, d.rgba("191b38"))]), (0, 8))
    art = scene((430, 427), 300, seed=33, moon_at=(330, 90), moon_radius=30)
    art.alpha_composite(d.gradient((430, 427), [(0, (0, 0, 0, 0)), (0.5, (0, 0, 0, 60)), (1, (8, 8, 22, 235))]))
    body.alpha_composite(art, (8, 100))
    draw = ImageDraw.Draw(body)
    draw.line((8, 100, 892, 100), fill=d.rgba("f2c15a", 100))
    draw.line((438, 100, 438, 527), fill=d.rgba("f2c15a", 70))
    body.alpha_composite(emblem(size, (30, 20, 86, 84)))
    d.write_text(body, (102, 42), "充值中心", d.chinese(26), d.rgba("ffe7b0"), anchor="lm", shade=(3, (0, 0, 0, 200)))
    d.write_text(body, (102, 74), "Vyrn · Harrowen", d.font(d.LATIN_FONT, 13), d.rgba("a9a3c4"), anchor="lm",
                 spacing=2)
    notes = ["支付完成后，元宝将自动发放到当前角色", "如长时间未到账，请联系客服处理", "请勿向他人透露付款码"]
    for i, note in enumerate(notes):
        y = 400 + i * 30
        d.fill(body, d.ellipse_mask(size, (40, y - 3, 46, y + 3)), d.rgba("f2c15a"))
        d.write_text(body, (56, y), note, d.chinese(15), d.rgba("e4def2"), anchor="lm", shade=(3, (0, 0, 0, 255)))
    centre_x = (561 + 701) / 2
    d.write_text(body, (centre_x, 158), "扫码支付", d.chinese(30), d.rgba("ffe7b0"), anchor="mm",
                 shade=(4, (0, 0, 0, 200)))
    d.write_text(body, (centre_x, 192), "请使用手机扫描下方二维码", d.chinese(15), d.rgba("a9a3c4"), anchor="mm")
    card = d.rounded_mask(size, (541, 216, 721, 396), 10)
    d.glow(body, card, 10, (242, 193, 90, 90))
    d.fill(body, card, d.rgba("ffffff"))
    corners = Image.new("L", size, 0)
    cd = ImageDraw.Draw(corners)
    for x, y, sx, sy in ((549, 224, 1, 1), (713, 224, -1, 1), (549, 388, 1, -1), (713, 388, -1, -1)):
        cd.line((x, y, x + 14 * sx, y), fill=255, width=3)
        cd.line((x, y, x, y + 14 * sy), fill=255, width=3)
    d.fill(body, corners, d.rgba("e09d2e"))
    d.write_text(body, (centre_x, 422), "支持微信、支付宝扫码", d.chinese(15), d.rgba("d9d2ea"), anchor="mm")
    d.write_text(body, (centre_x, 450), "二维码仅限本次支付使用", d.chinese(12), d.rgba("8f8aa8"), anchor="mm")
    d.fill(canvas, shape, body)
    edge = d.ImageChops.subtract(shape, d.rounded_mask(size, (9, 9, 891, 526), 13))
    d.fill(canvas, edge, d.rgba("f2c15a", 120))
    return canvas


# name: (painter, has alpha)
IMAGES = {
    "background.png": (background, True),
    "close.png": (close_glyph, True),
    "login_bg.png": (login_background, True),
    "min.png": (minimise_glyph, True),
    "pay_bg.png": (pay_background, True),
    "pay_close.png": (pay_close, True),
    "progress_bg.png": (progress_track, False),
    "progress_fore.png": (progress_fill, False),
    "service.png": (lambda: link_button((170, 37), "客服", headset_icon, filled=False), True),
    "site.png": (lambda: link_button((169, 37), "官网", house_icon, filled=True), True),
}


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: skin_images.py OUTPUT_FOLDER")
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (paint, alpha) in IMAGES.items():
        d.save(paint(), os.path.join(out, name), alpha)


if __name__ == "__main__":
    main(sys.argv)
