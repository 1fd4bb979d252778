#!/usr/bin/python3
"""Draws the puzzles of one chapter on a single sheet, to look the content over at a glance.

Each cell shows a puzzle's two pictures side by side, its level number, the two captions and
the answer under them. Reads the shipped chapter file and pictures, so it shows exactly what
the game will load:

    /usr/bin/python3 tools/contact_sheet.py 1                # writes contact_chap1.png
    /usr/bin/python3 tools/contact_sheet.py 3 -o /tmp/c3.png
    /usr/bin/python3 tools/contact_sheet.py --all -o /tmp    # one sheet per chapter

With --blind a cell shows the two pictures and a cell number only, in a shuffled order, so
that someone who has not seen the answers can say what each picture shows; --key writes
which level each cell number is, to score the names afterwards (see tools/puzzles/naming/):

    /usr/bin/python3 tools/contact_sheet.py --all --blind -o DIR --key KEY.txt --round N

Each naming round (--round, 1 unless given) shuffles the cells anew, so that a reader of a
later round meets no order seen before.

With --art it lays the interface pictures (Resources/res/, or those whose path holds SUBSTRING)
on one checkered sheet instead, each with its name and size:

    /usr/bin/python3 tools/contact_sheet.py --art [SUBSTRING] -o /tmp/art.png
"""

import argparse
import hashlib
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
    """The picture scaled into a PICTURE square, or a red cross when it cannot be read. Like the
    game, it takes "name@3x.png" (drawn three times larger) where "name.png" is not there."""
    stem, ext = os.path.splitext(path)
    for scale in (3, 2):
        if not os.path.exists(path) and os.path.exists("%s@%dx%s" % (stem, scale, ext)):
            path = "%s@%dx%s" % (stem, scale, ext)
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


def load_chapter(resources, chapter):
    with open(os.path.join(resources, "level", "chap%d.txt" % chapter), encoding="utf-8") as f:
        return json.load(f)


def blind_order(chapter, count, naming_round=1):
    """The chapter's puzzles (by index) in a fixed shuffled order of one naming round:
    neighbouring levels often share a word, and a reader who sees them side by side would
    guess from the pair. Round 1 keeps the order its sheets were drawn in."""
    def mix(index):
        seed = "%d/%d" % (chapter, index)
        if naming_round != 1:
            seed = "round %d/%s" % (naming_round, seed)
        return hashlib.sha256(seed.encode()).hexdigest()
    return sorted(range(count), key=mix)


def chapter_sheet(resources, chapter, blind_from=None, naming_round=1):
    """The sheet of one chapter. With `blind_from` (the first cell number) the cells show only
    the pictures and their cell numbers, in the order of `naming_round`; returns the sheet
    and [(cell, level, element)]."""
    elements = load_chapter(resources, chapter)
    if blind_from is not None:
        order = blind_order(chapter, len(elements), naming_round)
    else:
        order = range(len(elements))
    blind = blind_from is not None
    cell_h = PICTURE + 40 if blind else CELL_H
    rows = (len(elements) + COLUMNS - 1) // COLUMNS
    sheet = Image.new("RGB", (COLUMNS * CELL_W, rows * cell_h + 40), (236, 240, 244))
    draw = ImageDraw.Draw(sheet)
    title_font, answer_font, small_font = load_font(26), load_font(20), load_font(13)
    title = "Sheet %d" % chapter if blind else "Chapter %d" % chapter
    draw.text((10, 6), title, fill=(20, 20, 20), font=title_font)
    cells = []
    for place, index in enumerate(order):
        element = elements[index]
        x = (place % COLUMNS) * CELL_W
        y = 40 + (place // COLUMNS) * cell_h
        draw.rectangle((x + 4, y + 2, x + CELL_W - 4, y + cell_h - 4), fill=(255, 255, 255))
        for slot in range(2):
            picture = load_picture(os.path.join(resources, "figures", str(element[slot])))
            px = x + 10 + slot * (PICTURE + 10) + (PICTURE - picture.width) // 2
            py = y + 6 + (PICTURE - picture.height) // 2
            sheet.paste(picture, (px, py), picture)
        level = (chapter - 1) * LEVELS_PER_CHAPTER + index + 1
        if blind:
            cell = blind_from + place
            cells.append((cell, level, element))
            draw.text((x + CELL_W // 2, y + PICTURE + 20), str(cell),
                      fill=(20, 20, 20), font=answer_font, anchor="mm")
            continue
        captions = "%s + %s" % (element[4], element[5]) if len(element) >= 7 else "?"
        draw.text((x + 10, y + PICTURE + 8), "%d  %s" % (level, captions),
                  fill=(90, 90, 90), font=small_font)
        draw.text((x + CELL_W // 2, y + PICTURE + 40), str(element[2]),
                  fill=(10, 60, 140), font=answer_font, anchor="mm")
    return sheet, cells


def art_sheet(resources, needle=""):
    """Every picture under res/ whose path holds `needle` (the letter sheet left out), on a
    checkered ground so that transparent parts show, with its path and size."""
    res = os.path.join(resources, "res")
    files = sorted(os.path.join(folder, name) for folder, _, names in os.walk(res) for name in names
                   if name.endswith(".png") and needle in os.path.join(folder, name) and "sprites" not in name)
    cell, cols, largest = 260, 5, 230
    rows = (len(files) + cols - 1) // cols
    sheet = Image.new("RGBA", (cell * cols, (cell + 20) * rows), (255, 255, 255, 255))
    draw = ImageDraw.Draw(sheet)
    for y in range(0, sheet.height, 16):
        for x in range(0, sheet.width, 16):
            if (x // 16 + y // 16) % 2:
                draw.rectangle((x, y, x + 15, y + 15), fill=(214, 214, 214, 255))
    label_font = load_font(13)
    for i, path in enumerate(files):
        picture = Image.open(path).convert("RGBA")
        w, h = picture.size
        k = min(1.0, largest / max(w, h))
        thumb = picture.resize((max(1, int(w * k)), max(1, int(h * k))), Image.LANCZOS)
        cx, cy = (i % cols) * cell, (i // cols) * (cell + 20)
        sheet.alpha_composite(thumb, (cx + (cell - thumb.width) // 2, cy + (cell - thumb.height) // 2))
        draw.text((cx + 4, cy + cell), "%s %dx%d" % (os.path.relpath(path, res), w, h),
                  font=label_font, fill=(0, 0, 0, 255))
    return sheet


def key_line(cell, level, element):
    """One line of the key: cell, level, the two caption words, both picture files, answer."""
    words = (element[4], element[5]) if len(element) >= 7 else ("?", "?")
    return "%d %d %s %s %s %s %s" % (cell, level, words[0], words[1], element[0], element[1],
                                     str(element[2]).replace(" ", "_"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("chapter", nargs="?", type=int, help="chapter number, 1 to %d" % CHAPTERS)
    parser.add_argument("--all", action="store_true", help="one sheet for every chapter")
    parser.add_argument("-o", "--output", help="PNG file (one chapter) or folder (--all)")
    parser.add_argument("--resources", default=os.path.join(ROOT, "Resources"))
    parser.add_argument("--blind", action="store_true",
                        help="pictures and cell numbers only, shuffled: for naming by a fresh reader")
    parser.add_argument("--key", help="with --blind: write which level each cell is to this file")
    parser.add_argument("--round", type=int, default=1, dest="naming_round",
                        help="with --blind: the naming round, which picks the order of the cells")
    parser.add_argument("--art", nargs="?", const="", metavar="SUBSTRING",
                        help="instead: the interface pictures of res/ (those whose path holds SUBSTRING)")
    args = parser.parse_args()
    if args.art is not None:
        out = args.output or "contact_art.png"
        art_sheet(args.resources, args.art).save(out)
        print(out)
        return 0
    if args.all == (args.chapter is not None):
        parser.error("give a chapter number or --all")
    if (args.key or args.naming_round != 1) and not args.blind:
        parser.error("--key and --round go with --blind")
    if args.naming_round < 1:
        parser.error("--round counts from 1")
    chapters = range(1, CHAPTERS + 1) if args.all else [args.chapter]
    prefix = "blind_chap" if args.blind else "contact_chap"
    key = ["# cell level word1 word2 picture1 picture2 answer"]
    for chapter in chapters:
        if args.all:
            out = os.path.join(args.output or ".", "%s%d.png" % (prefix, chapter))
        else:
            out = args.output or "%s%d.png" % (prefix, chapter)
        # Cells are numbered on from sheet to sheet, so that one number names one puzzle.
        first = (chapter - 1) * LEVELS_PER_CHAPTER + 1
        try:
            sheet, cells = chapter_sheet(args.resources, chapter, first if args.blind else None,
                                         args.naming_round)
            if args.blind:
                # Blind sheets are kept in the repository: 256 colours read as well at a third
                # of the size.
                sheet = sheet.quantize(256)
            sheet.save(out, optimize=True)
        except (OSError, ValueError) as error:
            print("contact_sheet: chapter %d: %s" % (chapter, error), file=sys.stderr)
            return 1
        key.extend(key_line(*cell) for cell in cells)
        print(out)
    if args.key:
        with open(args.key, "w", encoding="utf-8") as f:
            f.write("\n".join(key) + "\n")
        print(args.key)
    return 0


if __name__ == "__main__":
    sys.exit(main())
