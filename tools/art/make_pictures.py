#!/usr/bin/python3
"""Draws every picture under Resources/res/ except the letter sheet (make_sprites.py).

Run with Debian's Python (python3-pil, python3-cairo): /usr/bin/python3 tools/art/make_pictures.py
Sizes follow where the game places each picture on its 720 x 1280 design screen; the
comments give the placement that fixed each size.
"""

import math
import random

import cairo
from PIL import Image, ImageFilter

import icons
from artkit import (  # the palette and the drawing kit
    BLUE, BLUE_DARK, GREEN, GREEN_DARK, GREY, GREY_DARK, NAVY_DARK, ORANGE, ORANGE_DARK, PINK,
    PINK_DARK, PURPLE, PURPLE_DARK, RED, RED_DARK, SKY_BOTTOM, SKY_TOP, SUN, SUN_DARK, WHITE,
    blank, candy, circle, circle_at, ellipse_at, mix, paste, rgb, rounded_rect, rr_at, save,
    shadow_of, stack, star_path, surface, text_image, to_image, vgrad,
)


# ---------------------------------------------------------------- shared pieces

def icon_layer(w, h, fn, cx, cy, s, color=WHITE, alpha=1.0, shadow=True, even_odd=False,
               stroke_w=0):
    s_, c = surface(w, h)
    if even_odd:
        c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    fn(c, cx, cy, s)
    c.set_source_rgba(*rgb(color, alpha))
    if stroke_w:
        c.set_line_width(stroke_w)
        c.set_line_cap(cairo.LINE_CAP_ROUND)
        c.stroke()
    else:
        c.fill()
    img = to_image(s_)
    if shadow:
        return stack(shadow_of(img, blur=2, dy=3, alpha=0.35, color=(20, 30, 60)), img)
    return img


def raised_panel(c, x, y, w, h, r, drop, shadow, fill, line_w, line):
    """A rounded panel over a solid copy of itself `drop` px lower: filled with the cairo
    source `fill` and outlined in `line` (an RGBA tuple) `line_w` wide."""
    rounded_rect(c, x, y + drop, w, h, r)
    c.set_source_rgba(*shadow)
    c.fill()
    rounded_rect(c, x, y, w, h, r)
    c.set_source(fill)
    c.fill_preserve()
    c.set_line_width(line_w)
    c.set_source_rgba(*line)
    c.stroke()


def round_button(d, color, dark, draw_icon, lip=None):
    """A round glossy button of diameter about d with a pictogram drawn by draw_icon(w, h,
    cx, cy, s) -> image."""
    lip = lip if lip is not None else max(5, d // 16)
    pad = 4
    body = candy(d, d, circle_at, color, dark, lip=lip, pad=pad, outline_w=max(3, d // 30),
                 gloss_at=lambda c, x, y, w, h: ellipse_at(c, x + w * 0.1, y, w * 0.8, h * 0.9))
    cy = pad + (d - 2 * pad - lip) / 2
    return stack(body, draw_icon(d, d, d / 2, cy, (d - 2 * pad - lip) * 0.56))


def pill_button(w, h, color, dark, r=None, lip=8):
    return candy(w, h, rr_at(r if r is not None else (h - lip) / 2), color, dark, lip=lip, pad=4,
                 outline_w=4)


def coin_image(d):
    pad = 2
    s, c = surface(d, d)
    cx = cy = d / 2
    r = d / 2 - pad
    # rim
    circle(c, cx, cy + d * 0.03, r * 0.98)
    c.set_source_rgba(*rgb(SUN_DARK))
    c.fill()
    circle(c, cx, cy, r * 0.96)
    g = cairo.RadialGradient(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r)
    g.add_color_stop_rgba(0, *rgb((255, 246, 170)))
    g.add_color_stop_rgba(0.6, *rgb(SUN))
    g.add_color_stop_rgba(1, *rgb((246, 176, 30)))
    c.set_source(g)
    c.fill()
    circle(c, cx, cy, r * 0.7)
    c.set_line_width(max(1.5, d * 0.045))
    c.set_source_rgba(*rgb(SUN_DARK, 0.9))
    c.stroke()
    star_path(c, cx, cy + r * 0.03, r * 0.48, r * 0.22, round_r=r * 0.05)
    c.set_source_rgba(*rgb((228, 138, 14)))
    c.fill()
    # tiny sparkle
    star_path(c, cx - r * 0.5, cy - r * 0.5, r * 0.2, r * 0.05, points=4, rot=0)
    c.set_source_rgba(1, 1, 1, 0.9)
    c.fill()
    img = to_image(s)
    return stack(shadow_of(img, blur=2, dy=2, alpha=0.3), img)


def panel(w, h, r=46, border_w=14, header=None):
    """A dialog panel: a sky-blue card inside a white rim with a darker lower edge. The
    game writes its dialog titles and bodies in plain white, so the card stays a strong
    blue. header, when given, lightens the top band of the card (height in pixels)."""
    pad = 10
    s, c = surface(w, h)
    # outer rim with a darker bottom edge
    rounded_rect(c, pad, pad + 6, w - 2 * pad, h - 2 * pad - 6, r)
    c.set_source_rgba(*rgb(BLUE_DARK))
    c.fill()
    rounded_rect(c, pad, pad, w - 2 * pad, h - 2 * pad - 6, r)
    c.set_source(vgrad(pad, h - pad, WHITE, (214, 236, 255)))
    c.fill()
    # card
    x0, y0 = pad + border_w, pad + border_w
    cw, ch = w - 2 * x0, h - 2 * pad - 6 - 2 * border_w
    rr = r - border_w * 0.6
    rounded_rect(c, x0, y0, cw, ch, rr)
    c.set_source(vgrad(y0, y0 + ch, (70, 170, 240), (36, 116, 206)))
    c.fill()
    c.save()
    rounded_rect(c, x0, y0, cw, ch, rr)
    c.clip()
    if header:
        c.rectangle(x0, y0, cw, header)
        c.set_source(vgrad(y0, y0 + header, (120, 204, 255), (84, 180, 246)))
        c.fill()
        c.rectangle(x0, y0 + header - 3, cw, 3)
        c.set_source_rgba(1, 1, 1, 0.35)
        c.fill()
    # inner shadow under the rim
    c.set_line_width(10)
    rounded_rect(c, x0 - 3, y0 - 3, cw + 6, ch + 6, rr + 3)
    c.set_source_rgba(0.05, 0.2, 0.45, 0.25)
    c.stroke()
    c.restore()
    img = to_image(s)
    img = Image.alpha_composite(img, sparkles(w, h, 8, (x0 + 20, y0 + 20, x0 + cw - 20, y0 + ch - 20),
                                              seed=w + h, alpha=0.35, size=(4, 9)))
    return stack(shadow_of(img, blur=8, dy=6, alpha=0.35), img)


def cloud(w, h, alpha=1.0, seed=0):
    rnd = random.Random(seed)
    s, c = surface(w, h)
    base_y = h * 0.72
    puffs = [(w * 0.5, base_y - h * 0.3, h * 0.36)]
    n = 5
    for i in range(n):
        t = i / (n - 1)
        x = w * (0.18 + 0.64 * t)
        r = h * (0.2 + 0.14 * math.sin(t * math.pi)) * rnd.uniform(0.9, 1.1)
        puffs.append((x, base_y - r * 0.6, r))
    for x, y, r in puffs:
        circle(c, x, y, r)
    rounded_rect(c, w * 0.12, base_y - h * 0.22, w * 0.76, h * 0.26, h * 0.13)
    c.set_source(vgrad(0, h, WHITE, (222, 240, 255), alpha, alpha))
    c.fill()
    return to_image(s)


def sky(w, h, top, bottom, rays=True, ray_center=None, ray_alpha=0.10):
    s, c = surface(w, h)
    c.rectangle(0, 0, w, h)
    c.set_source(vgrad(0, h, top, bottom))
    c.fill()
    if rays:
        cx, cy = ray_center or (w / 2, h * 0.3)
        n = 18
        for i in range(n):
            a0 = i * 2 * math.pi / n
            a1 = a0 + math.pi / n
            c.move_to(cx, cy)
            c.arc(cx, cy, max(w, h) * 1.5, a0, a1)
            c.close_path()
        g = cairo.RadialGradient(cx, cy, 0, cx, cy, max(w, h) * 0.9)
        g.add_color_stop_rgba(0, 1, 1, 1, ray_alpha * 1.6)
        g.add_color_stop_rgba(1, 1, 1, 1, 0)
        c.set_source(g)
        c.fill()
    return to_image(s)


def hills(w, h, y_top, color, dark, seed=0, bumps=3):
    rnd = random.Random(seed)
    s, c = surface(w, h)
    c.move_to(0, h)
    pts = [(0, y_top + rnd.uniform(0, 40))]
    for i in range(1, bumps * 2 + 1):
        pts.append((w * i / (bumps * 2), y_top + (0 if i % 2 else 60) + rnd.uniform(-20, 20)))
    c.line_to(*pts[0])
    for i in range(1, len(pts)):
        x0, y0 = pts[i - 1]
        x1, y1 = pts[i]
        c.curve_to(x0 + (x1 - x0) * 0.5, y0, x0 + (x1 - x0) * 0.5, y1, x1, y1)
    c.line_to(w, h)
    c.close_path()
    c.set_source(vgrad(y_top - 30, h, mix(color, WHITE, 0.2), dark))
    c.fill()
    return to_image(s)


def sparkles(w, h, n, area, seed=3, alpha=0.8, size=(6, 16)):
    rnd = random.Random(seed)
    s, c = surface(w, h)
    x0, y0, x1, y1 = area
    for _ in range(n):
        x, y = rnd.uniform(x0, x1), rnd.uniform(y0, y1)
        r = rnd.uniform(*size)
        star_path(c, x, y, r, r * 0.22, points=4, rot=0)
        c.set_source_rgba(1, 1, 1, alpha * rnd.uniform(0.5, 1.0))
        c.fill()
    return to_image(s)


def ribbon(w=612, h=170, color=PINK, dark=PINK_DARK):
    """Title ribbon. The band's centre sits 90 px above the picture's bottom edge, where
    the game lays the title text (x 306)."""
    s, c = surface(w, h)
    band_top, band_h = 38, 92            # centre at 84 from the top = 86..90 from the bottom
    tail_w, tail_drop = 92, 30
    # tails (behind), with a notch
    for side in (0, 1):
        x_out = 4 if side == 0 else w - 4
        x_in = x_out + (tail_w if side == 0 else -tail_w)
        y0 = band_top + tail_drop
        c.move_to(x_in, y0)
        c.line_to(x_out, y0)
        c.line_to(x_out + (26 if side == 0 else -26), y0 + band_h / 2)
        c.line_to(x_out, y0 + band_h)
        c.line_to(x_in, y0 + band_h)
        c.close_path()
        c.set_source(vgrad(y0, y0 + band_h, mix(color, (0, 0, 0), 0.12), dark))
        c.fill()
    # main band, slightly arched
    x0, x1 = 46, w - 46
    arch = 10
    c.move_to(x0, band_top + arch)
    c.curve_to(x0 + (x1 - x0) * 0.3, band_top - arch * 0.6, x0 + (x1 - x0) * 0.7,
               band_top - arch * 0.6, x1, band_top + arch)
    c.line_to(x1, band_top + band_h + arch)
    c.curve_to(x0 + (x1 - x0) * 0.7, band_top + band_h - arch * 0.6, x0 + (x1 - x0) * 0.3,
               band_top + band_h - arch * 0.6, x0, band_top + band_h + arch)
    c.close_path()
    path = c.copy_path()
    c.set_source(vgrad(band_top, band_top + band_h, mix(color, WHITE, 0.3), color))
    c.fill()
    c.append_path(path)
    c.set_line_width(4)
    c.set_source_rgba(1, 1, 1, 0.7)
    c.stroke()
    # stitched lines
    c.set_dash([10, 8])
    c.set_line_width(2.2)
    for off in (12, band_h - 12):
        c.move_to(x0 + 14, band_top + off + arch * 0.7)
        c.curve_to(x0 + (x1 - x0) * 0.3, band_top + off - arch * 0.55, x0 + (x1 - x0) * 0.7,
                   band_top + off - arch * 0.55, x1 - 14, band_top + off + arch * 0.7)
        c.set_source_rgba(1, 1, 1, 0.55)
        c.stroke()
    img = to_image(s)
    return stack(shadow_of(img, blur=5, dy=5, alpha=0.3), img)


def title_text(text, max_w, size=72, top=WHITE, bottom=(255, 236, 160), stroke=NAVY_DARK):
    return text_image(text, size, top, bottom, stroke=stroke, stroke_w=7, max_width=max_w)


# ---------------------------------------------------------------- the pictures

def with_clouds(img, clouds):
    # Clouds given as (x, y, width, height, alpha, seed), laid over the picture in order.
    for (x, y, w, h, a, sd) in clouds:
        cl = cloud(w, h, a, sd)
        layer = blank(*img.size)
        layer.paste(cl, (x, y), cl)
        img = Image.alpha_composite(img, layer)
    return img


def backgrounds():
    W, H = 720, 1280
    # Menu: bright sky with rays, clouds, the game's name and rolling hills at the bottom.
    img = sky(W, H, SKY_TOP, SKY_BOTTOM, ray_center=(W / 2, 360), ray_alpha=0.13)
    img = with_clouds(img, [(-60, 120, 300, 130, 0.85, 1), (480, 200, 300, 120, 0.8, 2),
                            (520, 610, 260, 110, 0.7, 3), (-40, 690, 240, 100, 0.7, 4),
                            (250, 960, 280, 110, 0.55, 5)])
    img = Image.alpha_composite(img, hills(W, H, 1010, (150, 226, 110), (86, 180, 60), seed=2))
    img = Image.alpha_composite(img, hills(W, H, 1090, GREEN, GREEN_DARK, seed=5, bumps=2))
    img = Image.alpha_composite(img, sparkles(W, H, 14, (20, 120, 700, 700), seed=11))
    img = logo_on(img, W / 2, 360)
    save(img.convert("RGB"), "res/background.png")

    # Play and level list: a calmer sky, soft bokeh, clouds only at the top and bottom.
    img = sky(W, H, (92, 196, 246), (196, 238, 255), rays=False)
    s, c = surface(W, H)
    rnd = random.Random(21)
    for _ in range(26):
        x, y, r = rnd.uniform(0, W), rnd.uniform(0, H), rnd.uniform(20, 90)
        circle(c, x, y, r)
        c.set_source_rgba(1, 1, 1, rnd.uniform(0.04, 0.1))
        c.fill()
    img = Image.alpha_composite(img, to_image(s))
    img = with_clouds(img, [(-80, 1130, 340, 150, 0.9, 7), (200, 1160, 360, 140, 0.95, 8),
                            (470, 1120, 330, 150, 0.9, 9), (-50, 240, 220, 90, 0.45, 10),
                            (560, 300, 220, 90, 0.45, 12)])
    save(img.convert("RGB"), "res/background_play.png")


def logo_on(img, cx, cy):
    colors = [(SUN, SUN_DARK), (ORANGE, ORANGE_DARK), (PINK, PINK_DARK), (GREEN, GREEN_DARK),
              (BLUE, BLUE_DARK), (PURPLE, PURPLE_DARK)]
    letters = "GLIMZO"
    imgs = []
    for i, ch in enumerate(letters):
        top, bottom = colors[i]
        t = text_image(ch, 170, mix(top, WHITE, 0.35), bottom, stroke=WHITE, stroke_w=10, shadow=False)
        t = text_outline(t, NAVY_DARK, 6)
        t = t.rotate(6 if i % 2 else -6, resample=Image.BICUBIC, expand=True)
        imgs.append(t.crop(t.getchannel("A").point(lambda v: 255 if v > 24 else 0).getbbox()))
    gap = -4
    total = sum(t.width for t in imgs) + gap * (len(imgs) - 1)
    k = min(1.0, 640.0 / total)
    if k < 1.0:
        imgs = [t.resize((int(t.width * k), int(t.height * k)), Image.LANCZOS) for t in imgs]
        gap = int(gap * k)
        total = sum(t.width for t in imgs) + gap * (len(imgs) - 1)
    x = cx - total / 2
    layer = blank(*img.size)
    for i, t in enumerate(imgs):
        y = cy - t.height / 2 + (-10 if i % 2 else 10)
        layer.paste(t, (int(x), int(y)), t)
        x += t.width + gap
    img = Image.alpha_composite(img, shadow_of(layer, blur=8, dy=10, alpha=0.35))
    img = Image.alpha_composite(img, layer)
    # tagline on a small ribbon
    rb = ribbon(460, 130, color=ORANGE, dark=ORANGE_DARK)
    tag = text_image("GUESS THE WORD!", 44, WHITE, (255, 244, 200), stroke=ORANGE_DARK, stroke_w=5,
                     max_width=320)
    rb = paste(rb, tag, 230, 130 - 70)
    return paste(img, rb, cx, cy + 150)


def text_outline(img, color, width):
    """Adds an outer outline of the given colour around a picture's ink."""
    a = img.getchannel("A").filter(ImageFilter.MaxFilter(width * 2 + 1))
    pad = width
    big = blank(img.width + 2 * pad, img.height + 2 * pad)
    a_big = Image.new("L", big.size, 0)
    a_big.paste(img.getchannel("A"), (pad, pad))
    a_big = a_big.filter(ImageFilter.MaxFilter(width * 2 + 1)).filter(ImageFilter.GaussianBlur(0.8))
    ol = Image.new("RGBA", big.size, tuple(color) + (0,))
    ol.putalpha(a_big)
    inner = blank(*big.size)
    inner.paste(img, (pad, pad), img)
    return stack(ol, inner)


def top_bar():
    # Coin bar and level badge: white outlined labels sit at (125, 36) and (90, 36); two of
    # them stand side by side around x 240 and 480 on the puzzle screen, so the pill is
    # kept under 240 wide.
    w, h = 232, 72
    s, c = surface(w, h)
    raised_panel(c, 3, 3, w - 6, h - 9, (h - 9) / 2, 4, rgb(NAVY_DARK, 0.6),
                 vgrad(3, h - 6, (40, 112, 200), (22, 70, 150)), 4, (1, 1, 1, 0.95))
    rounded_rect(c, 14, 9, w - 28, (h - 9) * 0.34, (h - 9) * 0.17)
    c.set_source_rgba(1, 1, 1, 0.22)
    c.fill()
    save(to_image(s), "res/bar.png")


def menu_buttons():
    def ic(fn, **kw):
        return lambda w, h, cx, cy, s: icon_layer(w, h, fn, cx, cy, s, **kw)

    save(round_button(100, BLUE, BLUE_DARK, ic(icons.gear, even_odd=True)), "res/settings.png")
    save(round_button(120, (70, 120, 220), (40, 76, 170), ic(icons.letter_f)), "res/iconFacebook.png")

    def gift_icon(w, h, cx, cy, s):
        a = icon_layer(w, h, icons.gift, cx, cy, s)
        b = icon_layer(w, h, icons.gift_ribbon, cx, cy, s, color=PINK, shadow=False)
        return stack(a, b)
    save(round_button(120, ORANGE, ORANGE_DARK, gift_icon), "res/dailyBtn.png")
    save(round_button(120, PINK, PINK_DARK, ic(icons.star)), "res/rateBtn.png")
    save(round_button(96, ORANGE, ORANGE_DARK, ic(icons.arrow_left)), "res/back.png")
    save(round_button(96, GREEN, GREEN_DARK, ic(icons.people)), "res/askFriend.png")
    save(round_button(96, PURPLE, PURPLE_DARK, ic(icons.home)), "res/stage/home.png")

    def bulb_icon(w, h, cx, cy, s):
        glow = icon_layer(w, h, lambda c, x, y, q: icons.circle(c, x, y - q * 0.1, q * 0.48),
                          cx, cy, s, color=(255, 255, 200), alpha=0.45, shadow=False)
        return stack(glow, icon_layer(w, h, icons.bulb, cx, cy, s * 1.05))
    save(round_button(100, SUN, SUN_DARK, bulb_icon), "res/help.png")

    # Play: the big button under the logo, drawn with its word.
    w, h = 330, 140
    b = pill_button(w, h, GREEN, GREEN_DARK, lip=10)
    t = text_image("PLAY", 76, WHITE, (236, 255, 220), stroke=(40, 120, 30), stroke_w=6, max_width=200)
    tri = icon_layer(70, 70, icons.play_triangle, 35, 35, 52)
    b = paste(b, t, w / 2 + 30, (h - 10) / 2 + 2)
    b = paste(b, tri, 72, (h - 10) / 2)
    save(b, "res/batdau.png")

    # Close buttons.
    def x_icon(w, h, cx, cy, s):
        return icon_layer(w, h, icons.cross, cx, cy, s * 0.95)
    save(round_button(78, RED, RED_DARK, x_icon), "res/x.png")
    save(round_button(70, RED, RED_DARK, x_icon), "res/trelmo/xClose.png")

    # Sound and music switches; the "off" picture is laid over the "on" one, so it is the
    # same round button, greyed and struck through, one pixel larger to hide the edge.
    def struck(fn_icon):
        def draw(w, h, cx, cy, s):
            base = fn_icon(w, h, cx, cy, s)
            bar = icon_layer(w, h, lambda c, x, y, q: _slash(c, x, y, q), cx, cy, s,
                             color=RED, shadow=True)
            return stack(base, bar)
        return draw

    def speaker_icon(w, h, cx, cy, s):
        a = icon_layer(w, h, icons.speaker, cx, cy, s)
        wv = icon_layer(w, h, icons.speaker_waves, cx, cy, s, stroke_w=s * 0.1)
        return stack(a, wv)

    def speaker_only(w, h, cx, cy, s):
        return icon_layer(w, h, icons.speaker, cx + s * 0.08, cy, s)

    save(round_button(120, GREEN, GREEN_DARK, speaker_icon), "res/sound.png")
    save(round_button(120, PINK, PINK_DARK, ic(icons.note)), "res/music.png")
    save(grow1(round_button(120, GREY, GREY_DARK, struck(speaker_only))), "res/sound_off.png")
    save(grow1(round_button(120, GREY, GREY_DARK, struck(ic(icons.note)))), "res/music_off.png")


def _slash(c, cx, cy, s):
    w = s * 0.13
    c.save()
    c.translate(cx, cy)
    c.rotate(math.pi / 4)
    rounded_rect(c, -s * 0.62, -w, s * 1.24, 2 * w, w)
    c.restore()


def grow1(img):
    """The same picture, two pixels larger: a cover picture centred on another hides the
    anti-aliased rim of the one below."""
    return img.resize((img.width + 2, img.height + 2), Image.LANCZOS)


def coins_and_sparks():
    save(coin_image(60), "res/coin.png")
    # Star particle: a soft four-point sparkle with a glow.
    d = 40
    s, c = surface(d, d)
    g = cairo.RadialGradient(d / 2, d / 2, 0, d / 2, d / 2, d / 2)
    g.add_color_stop_rgba(0, 1, 1, 0.85, 0.9)
    g.add_color_stop_rgba(1, 1, 0.9, 0.4, 0)
    c.set_source(g)
    c.paint()
    star_path(c, d / 2, d / 2, d * 0.48, d * 0.09, points=4, rot=0)
    c.set_source_rgba(1, 1, 1, 1)
    c.fill()
    save(to_image(s), "res/star_0.png")


def play_pieces():
    # Picture frame: 320 x 320; the puzzle picture is drawn over its middle at (160, 160).
    w = 320
    s, c = surface(w, w)
    raised_panel(c, 8, 8, w - 16, w - 16, 40, 4, rgb(BLUE_DARK),
                 vgrad(8, w - 8, (255, 255, 255), (226, 240, 255)), 5, rgb(BLUE))
    rounded_rect(c, 24, 24, w - 48, w - 48, 28)
    c.set_source(vgrad(24, w - 24, (250, 252, 255), (236, 246, 255)))
    c.fill_preserve()
    c.set_line_width(3)
    c.set_source_rgba(*rgb(SKY_BOTTOM))
    c.stroke()
    img = to_image(s)
    save(stack(shadow_of(img, blur=6, dy=6, alpha=0.3), img), "res/frame_pic.png")

    # Word bar behind the answer row at (360, 400). The row itself is 600 wide, but the
    # tiles of a twelve-letter word reach from x 7 to 713 (their frames from 5 to 715), so the
    # bar spans the whole width and its outline (x 0 to 4) stays clear of them; the tiles'
    # height falls on the straight part of its ends.
    w, h = 720, 150
    s, c = surface(w, h)
    raised_panel(c, 2, 6, w - 4, h - 16, 40, 4, rgb(NAVY_DARK, 0.35),
                 vgrad(6, h - 10, (40, 110, 190), (24, 80, 160), 0.78, 0.85), 4, (1, 1, 1, 0.85))
    rounded_rect(c, 20, 14, w - 40, 30, 15)
    c.set_source_rgba(1, 1, 1, 0.14)
    c.fill()
    save(to_image(s), "res/word_bar.png")


def dialog_pieces():
    # Big dialog panel: the hint and settings dialogs draw it at 583 x 930, the daily bonus
    # at its own size, so it is made at exactly that size.
    save(panel(583, 930, r=54, header=170), "res/bg_dialog.png")
    # Message box panel: title at 80 below the top, 600-wide body at 250 below the top,
    # buttons on the bottom edge.
    save(panel(660, 440, r=44, header=110), "res/trelmo/bg_trelmo.png")

    # House-ad frame: the ad picture is drawn under it, through the window in the middle.
    w, h = 540, 880
    s, c = surface(w, h)
    rounded_rect(c, 6, 10, w - 12, h - 16, 44)
    c.set_source_rgba(*rgb(BLUE_DARK))
    c.fill()
    rounded_rect(c, 6, 6, w - 12, h - 16, 44)
    c.set_source(vgrad(6, h, mix(BLUE, WHITE, 0.3), BLUE))
    c.fill()
    c.set_operator(cairo.OPERATOR_CLEAR)
    rounded_rect(c, 26, 26, w - 52, h - 56, 28)
    c.fill()
    c.set_operator(cairo.OPERATOR_OVER)
    rounded_rect(c, 26, 26, w - 52, h - 56, 28)
    c.set_line_width(4)
    c.set_source_rgba(1, 1, 1, 0.9)
    c.stroke()
    save(to_image(s), "res/trelmo/vertical_frame.png")

    # Text buttons of the message boxes (scale 1.4 there, title size 25).
    w, h = 160, 64
    save(pill_button(w, h, GREEN, GREEN_DARK, lip=6), "res/trelmo/framebutton.png")
    save(pill_button(w, h, mix(GREEN, (0, 0, 0), 0.15), mix(GREEN_DARK, (0, 0, 0), 0.2), lip=3),
         "res/trelmo/framebutton_click.png")

    # Ribbon and title words laid on it at (306, 85..90).
    save(ribbon(), "res/ruybang.png")
    for name, text in (("res/textHint.png", "HINT"), ("res/textSetting.png", "SETTINGS"),
                       ("res/DailyGift/titleGift.png", "DAILY BONUS"),
                       ("res/congratulation.png", "CONGRATULATIONS")):
        save(title_text(text, 430, size=70 if len(text) < 10 else 62), name)

    # Hint row: icon at (45, mid), title from x 100, price button at (w - 75, mid) at 0.7.
    # Also the gift-code field's nine-slice background (600 x 119 there).
    w, h = 530, 119
    s, c = surface(w, h)
    raised_panel(c, 4, 4, w - 8, h - 12, 30, 4, rgb(NAVY_DARK, 0.7),
                 vgrad(4, h - 8, (30, 90, 176), (18, 60, 134)), 3, (1, 1, 1, 0.8))
    rounded_rect(c, 16, 10, w - 32, 30, 15)
    c.set_source_rgba(1, 1, 1, 0.18)
    c.fill()
    save(to_image(s), "res/itemhelp.png")

    # Price button: coin at (70, 52), price at (130, 52).
    save(pill_button(196, 110, SUN, SUN_DARK, lip=6, r=34), "res/frame_btn.png")

    # Hint icons (about 76 px, centred at x 45 in the row).
    d = 78

    def badge(color, dark, draw):
        body = candy(d, d, rr_at(20), color, dark, lip=5, pad=3, outline_w=3)
        return stack(body, draw(d, d, d / 2, (d - 11) / 2 + 3, 44))

    save(badge(PINK, PINK_DARK, lambda w, h, cx, cy, s: stack(
        icon_layer(w, h, icons.eraser, cx, cy, s), icon_layer(w, h, icons.eraser_tip, cx, cy, s,
                                                              color=(255, 200, 220), shadow=False))),
         "res/hintDel.png")

    def letter_a(w, h, cx, cy, s):
        t = text_image("A", 46, WHITE, WHITE, stroke=(0, 0, 0), stroke_w=0, shadow=True)
        return paste(blank(w, h), t, cx, cy + 2)
    save(badge(GREEN, GREEN_DARK, letter_a), "res/hintWord.png")
    save(badge(ORANGE, ORANGE_DARK, lambda w, h, cx, cy, s: stack(
        icon_layer(w, h, icons.picture, cx, cy, s),
        icon_layer(w, h, icons.picture_inner, cx, cy, s, color=ORANGE, shadow=False))),
         "res/hintPic.png")
    save(badge(PURPLE, PURPLE_DARK, lambda w, h, cx, cy, s: icon_layer(w, h, icons.book, cx, cy, s)),
         "res/hintSug.png")

    # The long text button (settings column, title 40; result screen at x-scale 0.7 with
    # a video icon at (100, 55), "+20" from x ~150 and a coin after it).
    save(pill_button(380, 112, ORANGE, ORANGE_DARK, lip=8), "res/btn_next.png")

    # Wait indicator: a ring of dots fading round.
    d = 96
    s, c = surface(d, d)
    n = 10
    for i in range(n):
        a = i * 2 * math.pi / n
        circle(c, d / 2 + math.cos(a) * d * 0.36, d / 2 + math.sin(a) * d * 0.36, d * 0.055 + i * 0.5)
        c.set_source_rgba(*rgb(mix(BLUE, WHITE, 0.0), 0.25 + 0.75 * i / (n - 1)))
        c.fill_preserve()
        c.set_line_width(2)
        c.set_source_rgba(1, 1, 1, 0.9)
        c.stroke()
    save(to_image(s), "res/loadingicon.png")


def result_pieces():
    W, H = 720, 1280
    # Overlay: deep blue veil with a glow behind the cup.
    s, c = surface(W, H)
    c.rectangle(0, 0, W, H)
    c.set_source(vgrad(0, H, (14, 50, 110), (10, 34, 80), 0.86, 0.92))
    c.fill()
    g = cairo.RadialGradient(W / 2, 330, 20, W / 2, 330, 460)
    g.add_color_stop_rgba(0, 0.45, 0.8, 1.0, 0.55)
    g.add_color_stop_rgba(1, 0.45, 0.8, 1.0, 0)
    c.rectangle(0, 0, W, H)
    c.set_source(g)
    c.fill()
    img = to_image(s)
    img = Image.alpha_composite(img, sparkles(W, H, 30, (10, 40, 710, 1240), seed=5, alpha=0.5,
                                              size=(4, 12)))
    save(img, "res/bg_result.png")

    # Light burst behind the cup (rotated by the game).
    d = 620
    s, c = surface(d, d)
    n = 16
    for i in range(n):
        a0 = i * 2 * math.pi / n
        c.move_to(d / 2, d / 2)
        c.arc(d / 2, d / 2, d / 2, a0, a0 + math.pi / n * 0.9)
        c.close_path()
    g = cairo.RadialGradient(d / 2, d / 2, 0, d / 2, d / 2, d / 2)
    g.add_color_stop_rgba(0, 1, 0.97, 0.7, 0.95)
    g.add_color_stop_rgba(0.5, 1, 0.88, 0.4, 0.45)
    g.add_color_stop_rgba(1, 1, 0.85, 0.3, 0)
    c.set_source(g)
    c.fill()
    g = cairo.RadialGradient(d / 2, d / 2, 0, d / 2, d / 2, d * 0.3)
    g.add_color_stop_rgba(0, 1, 1, 0.9, 0.8)
    g.add_color_stop_rgba(1, 1, 1, 0.8, 0)
    c.set_source(g)
    c.paint()
    save(to_image(s), "res/light.png")

    save(cup_image(), "res/cup.png")
    # Video icon on the long button.
    v = icon_layer(92, 70, icons.video, 46, 35, 80)
    save(v, "res/dialog/video_reward.png")


def cup_image():
    w, h = 260, 290
    s, c = surface(w, h)
    gold = cairo.LinearGradient(40, 0, 220, 0)
    gold.add_color_stop_rgba(0, *rgb((240, 160, 20)))
    gold.add_color_stop_rgba(0.35, *rgb((255, 236, 130)))
    gold.add_color_stop_rgba(0.6, *rgb(SUN))
    gold.add_color_stop_rgba(1, *rgb((226, 140, 16)))
    # handles
    c.set_line_width(16)
    for sign in (-1, 1):
        c.new_sub_path()
        c.arc(w / 2 + sign * 92, 80, 34, -math.pi / 2 if sign > 0 else math.pi / 2,
              math.pi / 2 if sign > 0 else 3 * math.pi / 2)
    c.set_source_rgba(*rgb(SUN_DARK))
    c.stroke()
    # bowl
    c.move_to(52, 26)
    c.line_to(w - 52, 26)
    c.curve_to(w - 52, 130, w - 90, 168, w / 2 + 18, 178)
    c.line_to(w / 2 - 18, 178)
    c.curve_to(90, 168, 52, 130, 52, 26)
    c.close_path()
    c.set_source(gold)
    c.fill_preserve()
    c.set_line_width(4)
    c.set_source_rgba(*rgb((200, 120, 10)))
    c.stroke()
    # rim
    rounded_rect(c, 44, 16, w - 88, 20, 10)
    c.set_source(gold)
    c.fill_preserve()
    c.set_source_rgba(*rgb((200, 120, 10)))
    c.stroke()
    # stem and base
    c.rectangle(w / 2 - 16, 176, 32, 40)
    c.set_source(gold)
    c.fill()
    rounded_rect(c, w / 2 - 62, 212, 124, 24, 10)
    c.set_source(gold)
    c.fill_preserve()
    c.set_source_rgba(*rgb((200, 120, 10)))
    c.stroke()
    rounded_rect(c, w / 2 - 82, 234, 164, 40, 12)
    c.set_source(vgrad(234, 274, (150, 90, 240), PURPLE_DARK))
    c.fill_preserve()
    c.set_source_rgba(*rgb((70, 40, 150)))
    c.stroke()
    rounded_rect(c, w / 2 - 40, 244, 80, 20, 6)
    c.set_source(gold)
    c.fill()
    # star and shine
    star_path(c, w / 2, 90, 40, 18, round_r=4)
    c.set_source_rgba(1, 1, 1, 0.95)
    c.fill()
    c.move_to(78, 40)
    c.curve_to(80, 100, 96, 130, 112, 146)
    c.line_to(100, 148)
    c.curve_to(80, 130, 66, 100, 66, 40)
    c.close_path()
    c.set_source_rgba(1, 1, 1, 0.55)
    c.fill()
    img = to_image(s)
    return stack(shadow_of(img, blur=6, dy=6, alpha=0.35), img)


def stage_pieces():
    # Header of the level list: anchor top at (360, 1250); back and home buttons at x 62
    # and 658 beside it, the list starts 1080 up.
    w, h = 440, 150
    b = candy(w, h, rr_at(50), SUN, SUN_DARK, lip=10, pad=6, outline_w=5)
    t = text_image("LEVELS", 78, WHITE, (255, 246, 210), stroke=ORANGE_DARK, stroke_w=7,
                   max_width=340)
    b = paste(b, t, w / 2, (h - 16) / 2 + 4)
    save(b, "res/stage/header_level.png")

    # Chapter rows, 605 wide; the game writes "CHAPTER n" in black at the middle.
    w, h = 605, 120

    def chapter(color, dark, light, locked):
        body = candy(w, h, rr_at(34), color, dark, lip=8, pad=5, outline_w=4)
        s, c = surface(w, h)
        rounded_rect(c, 120, 22, w - 240, h - 52, 26)
        c.set_source_rgba(*rgb(light, 0.9))
        c.fill()
        img = stack(body, to_image(s))
        if locked:
            lk = icon_layer(70, 70, icons.lock, 35, 38, 56, color=WHITE)
            kh = icon_layer(70, 70, icons.keyhole, 35, 38, 56, color=GREY_DARK, shadow=False)
            img = paste(img, stack(lk, kh), w - 62, (h - 8) / 2)
            img = paste(img, stack(lk, kh), 62, (h - 8) / 2)
        else:
            st = icon_layer(70, 70, icons.star, 35, 35, 50, color=WHITE)
            img = paste(img, st, 62, (h - 8) / 2)
            img = paste(img, st, w - 62, (h - 8) / 2)
        return img

    save(chapter(GREEN, GREEN_DARK, (240, 255, 226), False), "res/stage/chapter_open.png")
    save(chapter(GREY, GREY_DARK, (236, 240, 246), True), "res/stage/chapter_lock.png")

    # Level row: the item is an invisible 605 x 146 holder with the 560 x 136 bar in its
    # middle; "Level n" in black at (100, 68), mark at (300, 68), button at (458, 68).
    save(blank(605, 146), "res/stage/empty_level.png")
    w, h = 560, 136
    s, c = surface(w, h)
    raised_panel(c, 6, 6, w - 12, h - 18, 30, 6, rgb(BLUE_DARK, 0.8),
                 vgrad(6, h - 12, (255, 255, 255), (228, 243, 255)), 4, rgb(BLUE))
    save(to_image(s), "res/stage/bar_level.png")

    bw, bh = 150, 92
    for name, color, dark, lip, icon_fn, label in (
            ("start", GREEN, GREEN_DARK, 7, icons.play_triangle, "PLAY"),
            ("restart", ORANGE, ORANGE_DARK, 7, icons.replay, None)):
        for pressed in (False, True):
            col = mix(color, (0, 0, 0), 0.15) if pressed else color
            dk = mix(dark, (0, 0, 0), 0.2) if pressed else dark
            lp = 3 if pressed else lip
            b = pill_button(bw, bh, col, dk, lip=lp)
            mid = (bh - lp) / 2 + (lip - lp) / 2
            if label:
                t = text_image(label, 40, WHITE, WHITE, stroke=dk, stroke_w=4, max_width=80)
                tri = icon_layer(40, 40, icon_fn, 20, 20, 30)
                b = paste(b, tri, 34, mid + 1)
                b = paste(b, t, 92, mid + 2)
            else:
                b = paste(b, icon_layer(70, 70, icon_fn, 35, 35, 50), bw / 2, mid + 1)
            save(b, "res/stage/%s%s.png" % (name, "_1" if pressed else ""))

    # Finished mark: a green badge with a tick and three little stars.
    w, h = 150, 96
    img = blank(w, h)
    badge = candy(72, 72, circle_at, GREEN, GREEN_DARK, lip=5, pad=3, outline_w=3)
    badge = stack(badge, icon_layer(72, 72, icons.check, 36, 32, 40))
    img = paste(img, badge, w / 2, 50)
    for dx, dy, r in ((-52, 34, 20), (52, 34, 20)):
        st = icon_layer(50, 50, icons.star, 25, 25, r * 2, color=SUN)
        img = paste(img, st, w / 2 + dx, 50 + dy - 30)
    save(img, "res/stage/finished.png")

    # Closed level: a grey badge with a padlock, where the start button stands on the next level.
    w, h = 96, 96
    img = blank(w, h)
    badge = candy(72, 72, circle_at, GREY, GREY_DARK, lip=5, pad=3, outline_w=3)
    badge = stack(badge, icon_layer(72, 72, icons.lock, 36, 33, 38))
    img = paste(img, badge, w / 2, 50)
    save(img, "res/stage/locked.png")


def daily_pieces():
    # Day box 150 x 210: "Day n" in black at 175 from the bottom (light top band), the coin
    # button at 105, the amount in white at 45 (coloured bottom band).
    w, h = 150, 210

    def box(top_col, body, dark, glow):
        s, c = surface(w, h)
        rounded_rect(c, 5, 10, w - 10, h - 14, 26)
        c.set_source_rgba(*rgb(dark))
        c.fill()
        rounded_rect(c, 5, 5, w - 10, h - 14, 26)
        c.set_source(vgrad(5, h, mix(body, WHITE, 0.2), body))
        c.fill()
        c.save()
        rounded_rect(c, 5, 5, w - 10, h - 14, 26)
        c.clip()
        c.rectangle(0, 0, w, 62)
        c.set_source(vgrad(0, 62, WHITE, top_col))
        c.fill()
        c.restore()
        rounded_rect(c, 5, 5, w - 10, h - 14, 26)
        c.set_line_width(4)
        c.set_source_rgba(1, 1, 1, 0.9)
        c.stroke()
        if glow:
            g = cairo.RadialGradient(w / 2, 105, 5, w / 2, 105, 60)
            g.add_color_stop_rgba(0, 1, 1, 0.8, 0.8)
            g.add_color_stop_rgba(1, 1, 1, 0.8, 0)
            c.set_source(g)
            circle(c, w / 2, 105, 60)
            c.fill()
        img = to_image(s)
        return stack(shadow_of(img, blur=4, dy=4, alpha=0.3), img)

    save(box((236, 255, 222), GREEN, GREEN_DARK, False), "res/DailyGift/boxday.png")
    save(box((255, 244, 200), ORANGE, ORANGE_DARK, True), "res/DailyGift/boxtoday.png")

    # Seventh day: wide box 540 x 150, narrow enough to sit inside the daily panel's border;
    # day tag at (80, 78), coin at (264, 68), amount in white at (345, 68), tick at (500, 100).
    w, h = 540, 150
    s, c = surface(w, h)
    raised_panel(c, 5, 5, w - 10, h - 14, 30, 5, rgb(PURPLE_DARK),
                 vgrad(5, h, mix(PURPLE, WHITE, 0.2), PURPLE), 4, (1, 1, 1, 0.9))
    img = to_image(s)
    img = stack(shadow_of(img, blur=4, dy=4, alpha=0.3), img)
    img = Image.alpha_composite(img, sparkles(w, h, 10, (170, 20, 530, 120), seed=9, alpha=0.8))
    # a pile of coins on the right, the big prize
    for i, (dx, dy) in enumerate(((425, 100), (462, 100), (444, 78))):
        img = paste(img, coin_image(46), dx, dy)
    save(img, "res/DailyGift/day7.png")

    # Day tag under the "Day 7" text, in black on a light label. The box places the text
    # 10 points above the tag's centre, so the tag's face sits in the upper part of its
    # 130 x 64 picture (face centre 22 px from the top) with the lip and shadow below it.
    w, h = 130, 64
    tag = candy(w, 50, rr_at(20), (255, 236, 130), SUN_DARK, lip=5, pad=3, outline_w=3)
    save(paste(blank(w, h), tag, w / 2, 25), "res/DailyGift/day.png")

    # Tick on a collected day.
    d = 64
    t = candy(d, d, circle_at, GREEN, GREEN_DARK, lip=4, pad=3, outline_w=3)
    t = stack(t, icon_layer(d, d, icons.check, d / 2, (d - 10) / 2 + 3, 36))
    save(t, "res/DailyGift/okSign.png")

    # OK button, the word drawn in.
    w, h = 220, 96
    b = pill_button(w, h, GREEN, GREEN_DARK, lip=8)
    b = paste(b, text_image("OK", 56, WHITE, (236, 255, 220), stroke=(40, 120, 30), stroke_w=5),
              w / 2, (h - 12) / 2 + 2)
    save(b, "res/DailyGift/btnOk.png")


def main():
    backgrounds()
    top_bar()
    menu_buttons()
    coins_and_sparks()
    play_pieces()
    dialog_pieces()
    result_pieces()
    stage_pieces()
    daily_pieces()


if __name__ == "__main__":
    main()
