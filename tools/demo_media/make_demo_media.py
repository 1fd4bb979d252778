#!/usr/bin/python3
"""Makes the demo content pictures of the backend server (server/demo/): three house ads for
the studio's other apps, the banner of the install event, and the six pictures and the
document of the sample quiz pack. Drawn with the game's own drawing kit (tools/art/artkit.py)
so that the promotions share the game's look. Run: /usr/bin/python3 tools/demo_media/make_demo_media.py
(tools/art/setup.sh installs what it needs). The output is committed."""

import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "art"))

import artkit as k  # noqa: E402

OUT = os.path.join(ROOT, "server", "demo")
# The house-ad and event pictures fill the game's vertical banner frame (540 x 880), whose
# border is drawn over their edges.
AD_W, AD_H = 500, 840


def save(img, rel, keep_alpha=False):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if keep_alpha:
        # Quiz-pack pictures keep their transparency: the game draws them over its picture
        # frame, as it does the chapters' pictures.
        img.convert("RGBA").save(path, optimize=True)
        return
    # The game stores house-ad and event pictures without alpha: flatten onto white here.
    flat = k.stack(k.Image.new("RGBA", img.size, k.WHITE + (255,)), img.convert("RGBA"))
    flat.convert("RGB").save(path, optimize=True)


def put(img, src, cx, cy):
    """Composites src onto img in place, centred at (cx, cy)."""
    img.alpha_composite(k.paste(k.blank(*img.size), src, cx, cy))


def base(top, bottom):
    return k.gradient_image(AD_W, AD_H, top, bottom)


def title(img, text, y, top=k.SUN, bottom=k.ORANGE, size=74):
    t = k.text_image(text, size, top, bottom, max_width=AD_W - 40)
    put(img, t, AD_W // 2, y)


def caption(img, text, y, size=34, color=k.WHITE, stroke=k.NAVY):
    t = k.text_image(text, size, color, stroke=stroke, stroke_w=4, font_path=k.PLAIN_BOLD_FONT,
                     max_width=AD_W - 60)
    put(img, t, AD_W // 2, y)


def play_button(img, label="PLAY FREE", color=k.GREEN, dark=k.GREEN_DARK, y=AD_H - 110):
    b = k.candy(300, 110, k.rr_at(40), color, dark, pad=8)
    put(img, b, AD_W // 2, y)
    caption(img, label, y - 4, size=40)


def pebbles(img, cx, bottom, scale=1.0):
    colors = [(k.BLUE, k.BLUE_DARK), (k.PINK, k.PINK_DARK), (k.SUN, k.SUN_DARK), (k.GREEN, k.GREEN_DARK)]
    y = bottom
    for i, (c, d) in enumerate(colors):
        w = int((300 - i * 55) * scale)
        h = int((110 - i * 12) * scale)
        p = k.candy(w + 16, h + 16, k.ellipse_at, c, d, pad=8)
        put(img, p, cx + (i % 2 * 2 - 1) * int(10 * scale), y - h // 2)
        y -= int(h * 0.82)


def pebble_stack():
    img = base(k.SKY_TOP, (255, 232, 190))
    s, ctx = k.surface(AD_W, AD_H)
    ctx.rectangle(0, AD_H - 230, AD_W, 230)
    ctx.set_source(k.vgrad(AD_H - 230, AD_H, (240, 206, 140), (214, 170, 100)))
    ctx.fill()
    img = k.stack(img, k.to_image(s))
    title(img, "Pebble Stack", 110)
    caption(img, "Balance the stones!", 200)
    pebbles(img, AD_W // 2, AD_H - 200)
    play_button(img)
    return img


def lantern_maze():
    img = base((40, 30, 90), (16, 12, 40))
    s, ctx = k.surface(AD_W, AD_H)
    cell = 50
    random.seed(7)
    ctx.set_line_width(8)
    ctx.set_line_cap(1)
    ctx.set_source_rgba(*k.rgb(k.PURPLE, 0.8))
    for gx in range(0, AD_W + cell, cell):
        for gy in range(260, AD_H - 180, cell):
            if random.random() < 0.5:
                ctx.move_to(gx, gy)
                ctx.line_to(gx + cell, gy)
            else:
                ctx.move_to(gx, gy)
                ctx.line_to(gx, gy + cell)
    ctx.stroke()
    glow_cx, glow_cy = AD_W // 2, 500
    for r, a in ((170, 0.10), (120, 0.16), (80, 0.25)):
        k.circle(ctx, glow_cx, glow_cy, r)
        ctx.set_source_rgba(*k.rgb(k.SUN, a))
        ctx.fill()
    img = k.stack(img, k.to_image(s))
    lantern = k.candy(130, 170, k.rr_at(40), k.ORANGE, k.ORANGE_DARK, pad=8)
    put(img, lantern, glow_cx, glow_cy)
    cap = k.candy(80, 40, k.rr_at(12), k.GREY, k.GREY_DARK, pad=4)
    put(img, cap, glow_cx, glow_cy - 100)
    title(img, "Lantern Maze", 110, top=k.SUN, bottom=k.ORANGE)
    caption(img, "Light your way out", 200)
    play_button(img, color=k.ORANGE, dark=k.ORANGE_DARK)
    return img


def orbit_garden():
    img = base((20, 40, 110), (60, 140, 200))
    s, ctx = k.surface(AD_W, AD_H)
    random.seed(11)
    for _ in range(70):
        k.circle(ctx, random.uniform(0, AD_W), random.uniform(0, AD_H), random.uniform(1, 3))
        ctx.set_source_rgba(1, 1, 1, random.uniform(0.4, 0.9))
        ctx.fill()
    cx, cy = AD_W // 2, 500
    ctx.set_line_width(4)
    for rx, ry in ((200, 70), (150, 52)):
        ctx.save()
        ctx.translate(cx, cy)
        ctx.scale(rx, ry)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source_rgba(1, 1, 1, 0.55)
        ctx.stroke()
    img = k.stack(img, k.to_image(s))
    planet = k.candy(190, 190, k.circle_at, k.GREEN, k.GREEN_DARK, pad=8, lip=5)
    put(img, planet, cx, cy)
    for angle, color, dark in ((0.3, k.PINK, k.PINK_DARK), (2.4, k.SUN, k.SUN_DARK), (4.2, k.PURPLE, k.PURPLE_DARK)):
        moon = k.candy(62, 62, k.circle_at, color, dark, pad=4, lip=3)
        put(img, moon, int(cx + 200 * math.cos(angle)), int(cy + 70 * math.sin(angle)))
    title(img, "Orbit Garden", 110, top=k.GREEN, bottom=(40, 180, 120))
    caption(img, "Grow flowers on tiny planets", 200, size=30)
    play_button(img, color=k.PINK, dark=k.PINK_DARK)
    return img


def event_banner():
    img = base((255, 200, 90), (255, 130, 70))
    title(img, "Install", 90, top=k.WHITE, bottom=k.CREAM)
    title(img, "Pebble Stack", 180)
    pebbles(img, AD_W // 2, 560, scale=0.8)
    coin = k.candy(120, 120, k.circle_at, k.SUN, k.SUN_DARK, pad=6, lip=6)
    put(img, coin, 130, 650)
    t = k.text_image("+150 coins", 56, k.WHITE, stroke=k.ORANGE_DARK, max_width=300)
    put(img, t, 320, 640)
    play_button(img, label="GET IT", color=k.BLUE, dark=k.BLUE_DARK)
    return img


# ---------------------------------------------------------------- sample quiz pack

PIC = 256


def card(color):
    bg = k.candy(PIC, PIC, k.rr_at(36), color, k.mix(color, (0, 0, 0), 0.25), pad=6, lip=6, gloss=False)
    return bg


def draw_on(img, fn):
    s, ctx = k.surface(PIC, PIC)
    fn(ctx)
    return k.stack(img, k.to_image(s))


def fill(ctx, color, a=1.0):
    ctx.set_source_rgba(*k.rgb(color, a))
    ctx.fill()


def pic_sun(ctx):
    cx, cy = 128, 124
    for i in range(12):
        a = i * math.pi / 6
        ctx.move_to(cx + 62 * math.cos(a - 0.14), cy + 62 * math.sin(a - 0.14))
        ctx.line_to(cx + 100 * math.cos(a), cy + 100 * math.sin(a))
        ctx.line_to(cx + 62 * math.cos(a + 0.14), cy + 62 * math.sin(a + 0.14))
        ctx.close_path()
    fill(ctx, k.ORANGE)
    k.circle(ctx, cx, cy, 60)
    fill(ctx, k.SUN)


def pic_flower(ctx):
    cx, cy = 128, 110
    ctx.rectangle(122, 150, 12, 80)
    fill(ctx, k.GREEN_DARK)
    for i in range(6):
        a = i * math.pi / 3
        k.circle(ctx, cx + 42 * math.cos(a), cy + 42 * math.sin(a), 30)
        fill(ctx, k.PINK)
    k.circle(ctx, cx, cy, 28)
    fill(ctx, k.SUN)


def pic_rain(ctx):
    for x, y, r in ((90, 100, 42), (140, 84, 52), (186, 106, 38)):
        k.circle(ctx, x, y, r)
        fill(ctx, k.GREY)
    ctx.rectangle(60, 100, 150, 42)
    fill(ctx, k.GREY)
    for x, y in ((80, 170), (124, 190), (168, 168), (104, 220), (150, 226)):
        ctx.move_to(x, y - 18)
        ctx.curve_to(x + 10, y, x + 10, y + 10, x, y + 10)
        ctx.curve_to(x - 10, y + 10, x - 10, y, x, y - 18)
        fill(ctx, k.BLUE)


def pic_bow(ctx):
    cx, cy = 128, 128
    for side in (-1, 1):
        ctx.move_to(cx, cy)
        ctx.curve_to(cx + side * 60, cy - 90, cx + side * 120, cy - 40, cx + side * 100, cy)
        ctx.curve_to(cx + side * 120, cy + 40, cx + side * 60, cy + 90, cx, cy)
        fill(ctx, k.RED)
        ctx.move_to(cx + side * 8, cy + 10)
        ctx.line_to(cx + side * 50, cy + 100)
        ctx.line_to(cx + side * 26, cy + 100)
        ctx.close_path()
        fill(ctx, k.RED_DARK)
    k.circle(ctx, cx, cy, 20)
    fill(ctx, k.RED_DARK)


def pic_star(ctx):
    k.star_path(ctx, 128, 134, 100, 44, round_r=6)
    fill(ctx, k.SUN)


def pic_fish(ctx):
    ctx.save()
    ctx.translate(120, 128)
    ctx.scale(80, 50)
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()
    fill(ctx, k.ORANGE)
    ctx.move_to(185, 128)
    ctx.line_to(235, 88)
    ctx.line_to(235, 168)
    ctx.close_path()
    fill(ctx, k.ORANGE_DARK)
    k.circle(ctx, 80, 118, 9)
    fill(ctx, k.NAVY)


PACK = [
    ("SUNFLOWER", "SUN", "FLOWER", "A tall plant whose big yellow head turns to follow the daylight.",
     (pic_sun, (150, 210, 255)), (pic_flower, (200, 240, 190))),
    ("RAINBOW", "RAIN", "BOW", "An arc of colours across the sky after a shower on a sunny day.",
     (pic_rain, (210, 225, 240)), (pic_bow, (255, 230, 210))),
    ("STARFISH", "STAR", "FISH", "A sea animal with five arms that clings to rocks on the shore.",
     (pic_star, (60, 70, 140)), (pic_fish, (120, 200, 240))),
]


def sample_pack():
    """The pictures and the questions file of the sample pack; `glimzo-server admin demo`
    builds the pack from them (letter buttons, checks, the pack document)."""
    lines = ["# The demo quiz pack, built by `glimzo-server admin demo` (format: README, \"Quiz packs\").",
             "# ANSWER | PICTURE WORD 1 | PICTURE WORD 2 | MEANING; the pictures are sun.png, flower.png, ...",
             "title: Sample quiz pack"]
    for answer, w1, w2, hint, (f1, c1), (f2, c2) in PACK:
        n1, n2 = w1.lower(), w2.lower()
        save(draw_on(card(c1), f1), "packs/sample/%s.png" % n1, keep_alpha=True)
        save(draw_on(card(c2), f2), "packs/sample/%s.png" % n2, keep_alpha=True)
        lines.append("%s | %s | %s | %s" % (answer, n1, n2, hint))
    with open(os.path.join(OUT, "packs", "sample", "questions.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    save(pebble_stack(), "ads/pebble-stack.png")
    save(lantern_maze(), "ads/lantern-maze.png")
    save(orbit_garden(), "ads/orbit-garden.png")
    save(event_banner(), "events/pebble-stack-event.png")
    sample_pack()


if __name__ == "__main__":
    main()
