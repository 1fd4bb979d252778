#!/usr/bin/python3
"""Lays every picture under Resources/res/ on one checkered sheet, with its name and size,
so the whole set can be looked over at once. Usage: contact_sheet.py OUT.png [SUBSTRING]"""

import os
import sys

from PIL import Image, ImageDraw

from artkit import RES, font, PLAIN_BOLD_FONT


def main():
    out = sys.argv[1]
    needle = sys.argv[2] if len(sys.argv) > 2 else ""
    files = []
    for root, _, names in os.walk(os.path.join(RES, "res")):
        for n in sorted(names):
            p = os.path.join(root, n)
            if n.endswith(".png") and needle in p and "sprites" not in n:
                files.append(p)
    files.sort()
    cell, cols, maxpic = 260, 5, 230
    rows = (len(files) + cols - 1) // cols
    sheet = Image.new("RGBA", (cell * cols, (cell + 20) * rows), (255, 255, 255, 255))
    d = ImageDraw.Draw(sheet)
    for y in range(0, sheet.height, 16):
        for x in range(0, sheet.width, 16):
            if (x // 16 + y // 16) % 2:
                d.rectangle((x, y, x + 15, y + 15), fill=(214, 214, 214, 255))
    f = font(PLAIN_BOLD_FONT, 13)
    for i, p in enumerate(files):
        im = Image.open(p).convert("RGBA")
        w, h = im.size
        k = min(1.0, maxpic / max(w, h))
        th = im.resize((max(1, int(w * k)), max(1, int(h * k))), Image.LANCZOS)
        cx, cy = (i % cols) * cell, (i // cols) * (cell + 20)
        sheet.alpha_composite(th, (cx + (cell - th.width) // 2, cy + (cell - th.height) // 2))
        rel = os.path.relpath(p, os.path.join(RES, "res"))
        d.text((cx + 4, cy + cell), "%s %dx%d" % (rel, w, h), font=f, fill=(0, 0, 0, 255))
    sheet.save(out)


if __name__ == "__main__":
    main()
