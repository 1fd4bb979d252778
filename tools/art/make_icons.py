#!/usr/bin/python3
"""Draws the desktop icon of the game at the sizes desktops look for.

The icon is a sunny letter tile, the same look as the game's letter buttons, carrying a
blue "G" on a rounded sky square. Each size is drawn on its own at four times its size and
then reduced, so the small sizes get thicker strokes and lose the gloss and the sparkles
instead of turning to mush. Output: packaging/icons/NxN/glimzo.png (committed; installed
into the hicolor theme).

Run: /usr/bin/python3 tools/art/make_icons.py
"""

import math
import os

from PIL import Image, ImageDraw

from artkit import (BLUE_DARK, LETTER_FONT, NAVY_DARK, ROOT, SKY_BOTTOM, SKY_TOP, SUN, SUN_DARK,
                    WHITE, blank, font, gradient_image, mix, rgb, rounded_rect, shadow_of, shape,
                    stack, star_path, vgrad)

SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
OUT = os.path.join(ROOT, "packaging", "icons")


def sky_square(n, detailed):
    """The rounded background square with a white rim."""
    m = n * (0.04 if detailed else 0.0)
    r = n * 0.22
    rim = n * (0.025 if detailed else 0.05)
    body = shape(n, n, lambda c: rounded_rect(c, m, m, n - 2 * m, n - 2 * m, r),
                 vgrad(m, n - m, SKY_TOP, mix(SKY_TOP, BLUE_DARK, 0.45)), rgb(WHITE), rim)
    layers = [blank(n, n)]
    if detailed:
        layers.append(shadow_of(body, blur=n * 0.015, dy=int(n * 0.012), alpha=0.4))
    layers.append(body)
    if detailed:
        # A pale glow low on the square, as the game's sky brightens toward the hills.
        glow = shape(n, n, lambda c: rounded_rect(c, m, n * 0.62, n - 2 * m, n * 0.38 - m, r),
                     vgrad(n * 0.6, n - m, SKY_BOTTOM, SKY_BOTTOM, 0.0, 0.45))
        layers.append(glow)
    return stack(*layers)


def letter_tile(n, detailed):
    """The sunny tile with its darker lip; returns the picture and the face's box."""
    side = n * (0.62 if detailed else 0.78)
    x0 = (n - side) / 2
    y0 = (n - side) / 2 - n * 0.02
    lip = side * 0.07
    r = side * 0.22
    rim = n * (0.018 if detailed else 0.04)
    lip_img = shape(n, n, lambda c: rounded_rect(c, x0, y0 + lip, side, side - lip, r), rgb(SUN_DARK))
    body = shape(n, n, lambda c: rounded_rect(c, x0, y0, side, side - lip, r),
                 vgrad(y0, y0 + side, (255, 248, 214), SUN), rgb(WHITE), rim)
    layers = [blank(n, n)]
    if detailed:
        layers.append(shadow_of(lip_img, blur=n * 0.02, dy=int(n * 0.02), alpha=0.45))
    layers += [lip_img, body]
    if detailed:
        gloss = shape(n, n, lambda c: rounded_rect(c, x0 + side * 0.09, y0 + side * 0.07,
                                                   side * 0.82, side * 0.34, r * 0.7),
                      vgrad(y0, y0 + side * 0.45, WHITE, WHITE, 0.7, 0.08))
        layers.append(gloss)
    return stack(*layers), (x0, y0, side, side - lip)


def glyph(n, box, ch, detailed):
    """The letter in the game's tile lettering: a deep blue gradient with a white rim."""
    x0, y0, w, h = box
    target = h * 0.72
    stroke = max(1, int(n * (0.018 if detailed else 0.035)))
    size = int(target * 1.4)
    while size > 8:
        f = font(LETTER_FONT, size)
        left, top, right, bottom = f.getbbox(ch, stroke_width=stroke)
        if bottom - top <= target and right - left <= w * 0.8:
            break
        size -= 1
    left, top, right, bottom = f.getbbox(ch, stroke_width=stroke)
    ox = x0 + (w - (right - left)) / 2 - left
    oy = y0 + (h - (bottom - top)) / 2 - top
    mask = Image.new("L", (n, n), 0)
    rim = Image.new("L", (n, n), 0)
    ImageDraw.Draw(mask).text((ox, oy), ch, font=f, fill=255)
    ImageDraw.Draw(rim).text((ox, oy), ch, font=f, fill=255, stroke_width=stroke, stroke_fill=255)
    body = gradient_image(n, n, (60, 120, 230), NAVY_DARK, int(y0 + h * 0.15), int(y0 + h * 0.9))
    body.putalpha(mask)
    white = Image.new("RGBA", (n, n), WHITE + (0,))
    white.putalpha(rim)
    return stack(blank(n, n), white, body)


def sparkle(n, cx, cy, s):
    return shape(n, n, lambda c: star_path(c, cx, cy, s, s * 0.28, points=4, rot=-math.pi / 2),
                 rgb(WHITE, 0.95))


def icon(size):
    detailed = size >= 48
    n = max(256, size * 4)
    tile, box = letter_tile(n, detailed)
    layers = [sky_square(n, detailed), tile, glyph(n, box, "G", detailed)]
    if detailed:
        layers += [sparkle(n, n * 0.80, n * 0.20, n * 0.075), sparkle(n, n * 0.17, n * 0.76, n * 0.045)]
    img = stack(*layers)
    return img.resize((size, size), Image.LANCZOS)


def main():
    for size in SIZES:
        folder = os.path.join(OUT, "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        icon(size).save(os.path.join(folder, "glimzo.png"), optimize=True)


if __name__ == "__main__":
    main()
