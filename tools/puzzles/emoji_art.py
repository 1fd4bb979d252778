"""Draws puzzle pictures from the colour emoji font.

Used by generate.py (the shipped pictures) and by the contact sheets. A picture is one to three
emoji on a transparent square; the font is a bitmap font, so each emoji is drawn at the font's
own size and then scaled down, which keeps the edges smooth.
"""

from PIL import Image, ImageDraw, ImageFont

FONT_PATH = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
# For the few signs whose emoji carries no lettering (the stop sign is a bare red octagon).
LABEL_FONT_PATH = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
# The only size the bitmap strikes of this font are made for.
FONT_SIZE = 109
PICTURE_SIZE = 140
# The game draws pictures 2.2 times larger in a 320 px frame whose inner border is 272 px
# across; a 10 px margin keeps every emoji inside that border.
MARGIN = 10

_font = None


def _emoji_font():
    global _font
    if _font is None:
        _font = ImageFont.truetype(FONT_PATH, FONT_SIZE)
    return _font


def render_emoji(text):
    """One emoji (a grapheme, possibly a ZWJ sequence) cropped to its visible pixels, or None
    when the font has no picture for it."""
    font = _emoji_font()
    canvas = Image.new("RGBA", (FONT_SIZE * 3, FONT_SIZE * 2), (0, 0, 0, 0))
    draw = ImageDraw.Draw(canvas)
    draw.text((FONT_SIZE // 2, FONT_SIZE // 4), text, font=font, embedded_color=True)
    box = canvas.getbbox()
    if box is None:
        return None
    glyph = canvas.crop(box)
    # A missing glyph draws a hollow box or nothing coloured; a real emoji has colour.
    colours = glyph.convert("RGB").getcolors(maxcolors=1 << 16)
    if colours is not None and len(colours) < 8:
        return None
    return glyph


def _fit(image, width, height):
    """Scales image to the largest size that fits a `width` x `height` box."""
    w, h = image.size
    factor = min(width / w, height / h)
    size = (max(1, round(w * factor)), max(1, round(h * factor)))
    return image.resize(size, Image.LANCZOS)


# Where the emoji of a picture stand: (centre x, centre y, longest side) in a 140 x 140 square.
# Two emoji stand on a diagonal, three in a triangle, so each stays large enough to read.
_LAYOUTS = {
    1: [(70, 70, PICTURE_SIZE - 2 * MARGIN)],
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
    """The picture for a list of one to three emoji, as a 140 x 140 RGBA image, with `label`
    written in white across its middle when given. `arrangement` names one of ARRANGEMENTS
    for two emoji; `drawing` names a picture of drawings.py to draw instead of emoji."""
    if drawing is not None:
        from drawings import draw_picture
        return draw_picture(drawing, PICTURE_SIZE, MARGIN)
    if not 1 <= len(emoji_list) <= 3:
        raise ValueError("a picture holds one to three emoji, not %d" % len(emoji_list))
    if arrangement and len(emoji_list) != 2:
        raise ValueError("an arrangement places two emoji, not %d" % len(emoji_list))
    picture = Image.new("RGBA", (PICTURE_SIZE, PICTURE_SIZE), (0, 0, 0, 0))
    layout = ARRANGEMENTS[arrangement] if arrangement else _LAYOUTS[len(emoji_list)]
    for emoji, place in zip(emoji_list, layout):
        cx, cy, width = place[:3]
        height = place[3] if len(place) > 3 else width
        glyph = render_emoji(emoji)
        if glyph is None:
            raise ValueError("the emoji font has no picture for %r" % emoji)
        glyph = _fit(glyph, width, height)
        w, h = glyph.size
        picture.alpha_composite(glyph, (cx - w // 2, cy - h // 2))
    if label:
        _draw_label(picture, label)
    return picture


def _draw_label(picture, label):
    draw = ImageDraw.Draw(picture)
    size = 40
    while size > 10:
        font = ImageFont.truetype(LABEL_FONT_PATH, size)
        left, top, right, bottom = draw.textbbox((0, 0), label, font=font)
        if right - left <= PICTURE_SIZE * 0.72:
            break
        size -= 2
    draw.text((PICTURE_SIZE / 2, PICTURE_SIZE / 2), label, font=font, anchor="mm",
              fill=(255, 255, 255, 255))
