#!/usr/bin/python3
"""Draws the puzzles of one chapter on a single sheet, to look the content over at a glance.

Each cell shows a puzzle's two pictures side by side, its level number, the two captions and
the answer under them. Reads the shipped chapter file and pictures, so it shows exactly what
the game will load:

    /usr/bin/python3 tools/contact_sheet.py 1                # writes contact_chap1.png
    /usr/bin/python3 tools/contact_sheet.py 3 -o /tmp/c3.png
    /usr/bin/python3 tools/contact_sheet.py --all -o /tmp    # one sheet per chapter
"""

import argparse
import json
import os
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FONT_PATHS = [
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
]
LEVELS_PER_CHAPTER = 25
CHAPTERS = 15
PICTURE = 140
CELL_W, CELL_H = 2 * PICTURE + 30, PICTURE + 62
COLUMNS = 5


def load_font(size):
    for path in FONT_PATHS:
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def load_picture(path):
    """The picture scaled into a PICTURE square, or a red cross when it cannot be read."""
    try:
        image = Image.open(path).convert("RGBA")
        image.thumbnail((PICTURE, PICTURE), Image.LANCZOS)
        return image
    except (OSError, ValueError):
        image = Image.new("RGBA", (PICTURE, PICTURE), (255, 255, 255, 255))
        draw = ImageDraw.Draw(image)
        draw.line((0, 0, PICTURE, PICTURE), fill=(220, 0, 0), width=6)
        draw.line((0, PICTURE, PICTURE, 0), fill=(220, 0, 0), width=6)
        return image


def chapter_sheet(resources, chapter):
    with open(os.path.join(resources, "level", "chap%d.txt" % chapter), encoding="utf-8") as f:
        elements = json.load(f)
    rows = (len(elements) + COLUMNS - 1) // COLUMNS
    sheet = Image.new("RGB", (COLUMNS * CELL_W, rows * CELL_H + 40), (236, 240, 244))
    draw = ImageDraw.Draw(sheet)
    title_font, answer_font, small_font = load_font(26), load_font(20), load_font(13)
    draw.text((10, 6), "Chapter %d" % chapter, fill=(20, 20, 20), font=title_font)
    for index, element in enumerate(elements):
        x = (index % COLUMNS) * CELL_W
        y = 40 + (index // COLUMNS) * CELL_H
        draw.rectangle((x + 4, y + 2, x + CELL_W - 4, y + CELL_H - 4), fill=(255, 255, 255))
        for slot in range(2):
            picture = load_picture(os.path.join(resources, "figures", str(element[slot])))
            px = x + 10 + slot * (PICTURE + 10) + (PICTURE - picture.width) // 2
            py = y + 6 + (PICTURE - picture.height) // 2
            sheet.paste(picture, (px, py), picture)
        level = (chapter - 1) * LEVELS_PER_CHAPTER + index + 1
        captions = "%s + %s" % (element[4], element[5]) if len(element) >= 7 else "?"
        draw.text((x + 10, y + PICTURE + 8), "%d  %s" % (level, captions),
                  fill=(90, 90, 90), font=small_font)
        draw.text((x + CELL_W // 2, y + PICTURE + 40), str(element[2]),
                  fill=(10, 60, 140), font=answer_font, anchor="mm")
    return sheet


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("chapter", nargs="?", type=int, help="chapter number, 1 to %d" % CHAPTERS)
    parser.add_argument("--all", action="store_true", help="one sheet for every chapter")
    parser.add_argument("-o", "--output", help="PNG file (one chapter) or folder (--all)")
    parser.add_argument("--resources", default=os.path.join(ROOT, "Resources"))
    args = parser.parse_args()
    if args.all == (args.chapter is not None):
        parser.error("give a chapter number or --all")
    chapters = range(1, CHAPTERS + 1) if args.all else [args.chapter]
    for chapter in chapters:
        if args.all:
            out = os.path.join(args.output or ".", "contact_chap%d.png" % chapter)
        else:
            out = args.output or "contact_chap%d.png" % chapter
        try:
            chapter_sheet(args.resources, chapter).save(out)
        except (OSError, ValueError) as error:
            print("contact_sheet: chapter %d: %s" % (chapter, error), file=sys.stderr)
            return 1
        print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
