"""Draws puzzle pictures from vector art: the colour emoji drawings (SVG, fetched into
tools/puzzles/emoji/ by fetch_emoji.py) and our own drawings in the same flat style
(tools/puzzles/drawings/*.svg).

Used by generate.py (the shipped pictures) and by the contact sheets. A picture is one to three
emoji, or one drawing, on a transparent square. Each SVG is rendered by librsvg (rsvg-convert)
well above the size it takes in the picture, cropped to its visible pixels and scaled down, so
every picture is sharp at the size written. The game lays a picture out as a 140-point square
(drawn 2.2 times larger); the files are written SCALE times larger, with the suffix "@3x" that
tells the engine their content scale.
"""

import io
import os
import subprocess

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
EMOJI_DIR = os.path.join(HERE, "emoji")
DRAWING_DIR = os.path.join(HERE, "drawings")
# For the few signs whose emoji carries no lettering (the stop sign is a bare red octagon).
LABEL_FONT_PATH = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
# The picture's size in layout points, and how many pixels a point gets in the file.
POINTS = 140
SCALE = 3
PICTURE_SIZE = POINTS * SCALE
SUFFIX = "@%dx" % SCALE
# The game draws pictures 2.2 times larger in a 320-point frame whose inner border is 272
# points across; a 10-point margin keeps every emoji inside that border.
MARGIN = 10
# Each SVG is rendered this many pixels across before it is cropped and scaled down.
RENDER_SIZE = 1024

_cache = {}


def svg_path(emoji=None, drawing=None):
    """The SVG file of an emoji (named by its code points, without FE0F) or of a drawing."""
    if drawing is not None:
        return os.path.join(DRAWING_DIR, drawing + ".svg")
    name = "-".join("%04X" % ord(c) for c in emoji if ord(c) != 0xFE0F)
    return os.path.join(EMOJI_DIR, name + ".svg")


def render_svg(path):
    """The SVG at `path` rendered by librsvg at RENDER_SIZE and cropped to its visible pixels."""
    if path in _cache:
        return _cache[path]
    if not os.path.exists(path):
        raise ValueError("no vector art %s (run tools/puzzles/fetch_emoji.py, or draw it)" % path)
    png = subprocess.run(["rsvg-convert", "--width", str(RENDER_SIZE), "--height", str(RENDER_SIZE),
                          "--keep-aspect-ratio", path], check=True, capture_output=True).stdout
    image = Image.open(io.BytesIO(png)).convert("RGBA")
    box = image.getchannel("A").point(lambda a: 255 if a > 8 else 0).getbbox()
    if box is None:
        raise ValueError("%s draws nothing" % path)
    image = image.crop(box)
    _cache[path] = image
    return image


def _fit(image, width, height):
    """Scales image to the largest size that fits a `width` x `height` box."""
    w, h = image.size
    factor = min(width / w, height / h)
    size = (max(1, round(w * factor)), max(1, round(h * factor)))
    return image.resize(size, Image.LANCZOS)


# Where the emoji of a picture stand: (centre x, centre y, longest side) in points of the
# 140-point square. Two emoji stand on a diagonal, three in a triangle, so each stays large
# enough to read.
_LAYOUTS = {
    1: [(70, 70, POINTS - 2 * MARGIN)],
    2: [(48, 48, 76), (92, 92, 76)],
    3: [(70, 40, 60), (40, 100, 60), (100, 100, 60)],
}
# Other ways for two emoji to read as one thing: side by side (a thermometer by the sun), or
# the second small in front of the first's corner (a bull and the red cape). They are drawn in
# list order, so the later one is in front. Side by side, each may be as tall as the picture.
ARRANGEMENTS = {
    "side": [(39, 70, 58, 120), (101, 70, 58, 120)],
    "inset": [(62, 62, 104, 104), (104, 104, 56, 56)],
}


def render_picture(emoji_list, label=None, arrangement=None, drawing=None):
    """The picture for a list of one to three emoji, as a PICTURE_SIZE square RGBA image, with
    `label` written in white across its middle when given. `arrangement` names one of
    ARRANGEMENTS for two emoji; `drawing` names a drawing of tools/puzzles/drawings/ to draw
    instead of emoji."""
    if drawing is not None:
        arts = [svg_path(drawing=drawing)]
        layout = _LAYOUTS[1]
    else:
        if not 1 <= len(emoji_list) <= 3:
            raise ValueError("a picture holds one to three emoji, not %d" % len(emoji_list))
        if arrangement and len(emoji_list) != 2:
            raise ValueError("an arrangement places two emoji, not %d" % len(emoji_list))
        arts = [svg_path(emoji=e) for e in emoji_list]
        layout = ARRANGEMENTS[arrangement] if arrangement else _LAYOUTS[len(emoji_list)]
    picture = Image.new("RGBA", (PICTURE_SIZE, PICTURE_SIZE), (0, 0, 0, 0))
    for art, place in zip(arts, layout):
        cx, cy, width = place[:3]
        height = place[3] if len(place) > 3 else width
        glyph = _fit(render_svg(art), width * SCALE, height * SCALE)
        w, h = glyph.size
        picture.alpha_composite(glyph, (cx * SCALE - w // 2, cy * SCALE - h // 2))
    if label:
        _draw_label(picture, label)
    return picture


def _draw_label(picture, label):
    draw = ImageDraw.Draw(picture)
    size = 40 * SCALE
    while size > 10 * SCALE:
        font = ImageFont.truetype(LABEL_FONT_PATH, size)
        left, top, right, bottom = draw.textbbox((0, 0), label, font=font)
        if right - left <= PICTURE_SIZE * 0.72:
            break
        size -= 2 * SCALE
    draw.text((PICTURE_SIZE / 2, PICTURE_SIZE / 2), label, font=font, anchor="mm",
              fill=(255, 255, 255, 255))
