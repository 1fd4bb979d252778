#!/usr/bin/python3
"""Builds the letter sheet Resources/res/sprites.png and its frame list sprites.plist.

Frames: "A.png" .. "Z.png" (100 x 100 letters), "18.png" (the 160 x 160 letter button,
drawn at scale 0.6 on the puzzle screen with its letter at full size on it), "25.png" (the
empty 100 x 100 answer slot) and "24.png" (the tile shown under a placed letter). A slot is
drawn at 0.5 to 0.7 and its letter at a further 0.7, so letters fill most of their frame
and carry a white outline that keeps them readable on the tile, on the button and, for a
revealed letter, straight on the word bar.

Run: /usr/bin/python3 tools/art/make_sprites.py
"""

import os
import string
from xml.sax.saxutils import escape

from PIL import Image, ImageDraw

from artkit import *  # noqa: F401,F403

PAD = 4          # transparent gap between frames, so scaled drawing never picks up a neighbour
SHEET_W = 1024


def letter(ch, size=100):
    """One letter frame: bold rounded glyph, deep blue gradient, white rim, soft shadow."""
    stroke = 6
    glyph_h = 76
    fsize = 96
    # Fit the tallest letters to glyph_h and the widest to the frame.
    f = font(LETTER_FONT, fsize)
    while fsize > 40:
        f = font(LETTER_FONT, fsize)
        l, t, r, b = f.getbbox(ch, stroke_width=stroke)
        if b - t <= glyph_h + 2 * stroke and r - l <= size - 6:
            break
        fsize -= 1
    l, t, r, b = f.getbbox(ch, stroke_width=stroke)
    ox = (size - (r - l)) / 2 - l
    oy = (size - (b - t)) / 2 - t - 2
    mask = Image.new("L", (size, size), 0)
    rim = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).text((ox, oy), ch, font=f, fill=255)
    ImageDraw.Draw(rim).text((ox, oy), ch, font=f, fill=255, stroke_width=stroke, stroke_fill=255)
    body = gradient_image(size, size, (60, 120, 230), (26, 58, 150), 14, 86)
    body.putalpha(mask)
    white = Image.new("RGBA", (size, size), (255, 255, 255, 0))
    white.putalpha(rim)
    return stack(blank(size, size), shadow_of(white, blur=2, dy=3, alpha=0.4, color=(10, 30, 70)),
                 white, body)


def button_tile():
    """Letter button: a sunny rounded tile with a darker lip, face centred on the frame."""
    w = h = 160
    face_top, face_h, lip = 10, 140, 9
    x0, fw = 10, 140
    lip_img = shape(w, h, lambda c: rounded_rect(c, x0, face_top + lip, fw, face_h, 34), rgb(SUN_DARK))
    body = shape(w, h, lambda c: rounded_rect(c, x0, face_top, fw, face_h, 34),
                 vgrad(face_top, face_top + face_h, (255, 248, 214), (255, 214, 92)),
                 rgb(WHITE), 4)
    gloss = shape(w, h, lambda c: rounded_rect(c, x0 + 12, face_top + 9, fw - 24, face_h * 0.36, 24),
                  vgrad(face_top, face_top + face_h * 0.45, WHITE, WHITE, 0.75, 0.1))
    return stack(blank(w, h), shadow_of(lip_img, blur=4, dy=4, alpha=0.35), lip_img, body, gloss)


def empty_slot():
    """Empty answer slot: a sunken, lightly tinted square that reads as "put a letter here"."""
    w = h = 100
    s, c = surface(w, h)
    rounded_rect(c, 6, 6, w - 12, h - 12, 20)
    c.set_source(vgrad(6, h - 6, (10, 40, 100), (40, 100, 180), 0.55, 0.45))
    c.fill_preserve()
    c.set_line_width(3)
    c.set_source_rgba(1, 1, 1, 0.75)
    c.stroke()
    # inner shadow along the top edge
    c.save()
    rounded_rect(c, 6, 6, w - 12, h - 12, 20)
    c.clip()
    rounded_rect(c, 4, -6, w - 8, 22, 12)
    c.set_source_rgba(0, 0, 0.1, 0.22)
    c.fill()
    c.restore()
    return to_image(s)


def filled_slot():
    """The tile laid under a placed letter: white-cream face with a short lip."""
    w = h = 100
    lip = 6
    lip_img = shape(w, h, lambda c: rounded_rect(c, 5, 5 + lip, w - 10, h - 10 - lip, 20), rgb(CREAM_DARK))
    body = shape(w, h, lambda c: rounded_rect(c, 5, 5, w - 10, h - 10 - lip, 20),
                 vgrad(5, h - 10, WHITE, (255, 240, 200)), rgb(WHITE), 3)
    return stack(blank(w, h), lip_img, body)


def pack(frames):
    """Shelf packing, tallest first. Returns {name: (x, y, w, h)} and the sheet size."""
    order = sorted(frames.items(), key=lambda kv: (-kv[1].height, kv[0]))
    x = y = PAD
    row_h = 0
    rects = {}
    for name, img in order:
        if x + img.width + PAD > SHEET_W:
            x = PAD
            y += row_h + PAD
            row_h = 0
        rects[name] = (x, y, img.width, img.height)
        x += img.width + PAD
        row_h = max(row_h, img.height)
    height = y + row_h + PAD
    h2 = 1
    while h2 < height:
        h2 *= 2
    return rects, (SHEET_W, h2)


def plist(rects, size, texture):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
           '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', '<dict>', '    <key>frames</key>', '    <dict>']
    for name in sorted(rects):
        x, y, w, h = rects[name]
        out += ['        <key>%s</key>' % escape(name), '        <dict>',
                '            <key>frame</key>',
                '            <string>{{%d,%d},{%d,%d}}</string>' % (x, y, w, h),
                '            <key>offset</key>', '            <string>{0,0}</string>',
                '            <key>rotated</key>', '            <false/>',
                '            <key>sourceColorRect</key>',
                '            <string>{{0,0},{%d,%d}}</string>' % (w, h),
                '            <key>sourceSize</key>',
                '            <string>{%d,%d}</string>' % (w, h), '        </dict>']
    out += ['    </dict>', '    <key>metadata</key>', '    <dict>',
            '        <key>format</key>', '        <integer>2</integer>',
            '        <key>size</key>', '        <string>{%d,%d}</string>' % size,
            '        <key>textureFileName</key>', '        <string>%s</string>' % texture,
            '    </dict>', '</dict>', '</plist>', '']
    return "\n".join(out)


def main():
    frames = {"%s.png" % ch: letter(ch) for ch in string.ascii_uppercase}
    frames["18.png"] = button_tile()
    frames["24.png"] = filled_slot()
    frames["25.png"] = empty_slot()
    rects, size = pack(frames)
    sheet = blank(*size)
    for name, (x, y, w, h) in rects.items():
        sheet.paste(frames[name], (x, y))
    save(sheet, "res/sprites.png")
    with open(os.path.join(RES, "res", "sprites.plist"), "w") as f:
        f.write(plist(rects, size, "sprites.png"))


if __name__ == "__main__":
    main()
