"""Puzzle pictures drawn by hand, for words the emoji font has no clear picture of.

Used by emoji_art.render_picture when a line of pictures.txt says `@draw=NAME`. Each drawing
is made four times larger and scaled down, so that its edges are as smooth as the emoji's, and
keeps to the same flat style: plain shapes, a darker outline, no lettering. These pictures
owe nothing to the emoji font, so Resources/LICENSES and packaging/copyright name their files
apart from the rendered ones: a new drawing goes into both.
"""

from PIL import Image, ImageDraw

SCALE = 4


def _canvas(size, margin):
    """A transparent canvas SCALE times larger, its drawing context, and the margin and the
    side of the square inside the margin at that scale."""
    big = size * SCALE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    m = margin * SCALE
    return image, ImageDraw.Draw(image), m, big - 2 * m


def _finish(image, size):
    return image.resize((size, size), Image.LANCZOS)


def _planks(size, margin):
    """Three sawn boards on a pile, with grain and a knot: timber, wood as a material."""
    image, draw, m, inner = _canvas(size, margin)
    board_h = inner * 0.26
    outline = (92, 52, 22, 255)
    faces = [(214, 150, 88, 255), (196, 132, 72, 255), (226, 164, 100, 255)]
    grain = (150, 92, 44, 255)
    tops = [m + inner * 0.08, m + inner * 0.37, m + inner * 0.66]
    shifts = [inner * 0.06, -inner * 0.04, inner * 0.02]
    for top, shift, face in zip(tops, shifts, faces):
        left = m + inner * 0.04 + shift
        right = left + inner * 0.88
        draw.rounded_rectangle((left, top, right, top + board_h), radius=SCALE * 5,
                               fill=face, outline=outline, width=SCALE * 3)
        # The sawn end shows the rings of the trunk.
        end_w = board_h * 0.55
        draw.rounded_rectangle((right - end_w, top, right, top + board_h), radius=SCALE * 5,
                               fill=(236, 190, 128, 255), outline=outline, width=SCALE * 3)
        cx, cy = right - end_w / 2, top + board_h / 2
        for ring in (0.36, 0.22, 0.09):
            r = board_h * ring
            draw.ellipse((cx - r * 0.8, cy - r, cx + r * 0.8, cy + r), outline=grain, width=SCALE * 2)
        # Long grain lines that swell around a knot.
        for row in (0.3, 0.55, 0.78):
            y = top + board_h * row
            points = []
            steps = 24
            length = right - end_w - left - SCALE * 8
            for i in range(steps + 1):
                x = left + SCALE * 6 + length * i / steps
                bump = 1 if abs(i - steps * 0.45) < 4 else 0
                points.append((x, y - bump * board_h * 0.08 * (1 if row < 0.5 else -1)))
            draw.line(points, fill=grain, width=SCALE * 2)
        kx = left + (right - end_w - left) * 0.45
        draw.ellipse((kx - board_h * 0.14, top + board_h * 0.36, kx + board_h * 0.14,
                      top + board_h * 0.64), fill=grain)
    return _finish(image, size)


def _open_box(size, margin):
    """A cardboard box with its four flaps open, seen from the front and a little above."""
    image, draw, m, inner = _canvas(size, margin)
    outline = (110, 70, 30, 255)
    side = (196, 140, 82, 255)
    front = (214, 158, 98, 255)
    inside = (120, 78, 38, 255)
    flap = (226, 176, 116, 255)
    w = SCALE * 3
    x0, x1 = m + inner * 0.14, m + inner * 0.86
    top, bottom = m + inner * 0.42, m + inner * 0.96
    depth = inner * 0.14
    # The opening and the inside back wall.
    draw.polygon([(x0, top), (x0 + depth, top - depth), (x1 + depth * 0.2, top - depth),
                  (x1, top)], fill=inside, outline=outline, width=w)
    # Back flaps stand up; side flaps fall outwards.
    draw.polygon([(x0 + depth, top - depth), (x0 + depth * 1.3, top - depth - inner * 0.2),
                  (x1 - depth * 0.1, top - depth - inner * 0.2), (x1 + depth * 0.2, top - depth)],
                 fill=side, outline=outline, width=w)
    draw.polygon([(x0, top), (x0 - inner * 0.12, top - inner * 0.2), (x0 + depth * 0.6, top - depth - inner * 0.16),
                  (x0 + depth, top - depth)], fill=flap, outline=outline, width=w)
    draw.polygon([(x1, top), (x1 + inner * 0.12, top - inner * 0.22), (x1 + depth * 0.4, top - depth - inner * 0.1),
                  (x1 + depth * 0.2, top - depth)], fill=flap, outline=outline, width=w)
    # The front face with its front flap hanging down over it.
    draw.rectangle((x0, top, x1, bottom), fill=front, outline=outline, width=w)
    draw.polygon([(x0, top), (x1, top), (x1 - inner * 0.04, top + inner * 0.16),
                  (x0 + inner * 0.04, top + inner * 0.16)], fill=flap, outline=outline, width=w)
    # Packing tape down the middle of the front.
    cx = (x0 + x1) / 2
    draw.rectangle((cx - inner * 0.06, top + inner * 0.16, cx + inner * 0.06, bottom - w),
                   fill=(234, 206, 150, 255))
    return _finish(image, size)


def _sea(size, margin):
    """Open water to the horizon under a clear sky, with rows of breaking waves."""
    image, draw, m, inner = _canvas(size, margin)
    box = (m, m + inner * 0.1, m + inner, m + inner * 0.9)
    scene = Image.new("RGBA", image.size, (0, 0, 0, 0))
    sdraw = ImageDraw.Draw(scene)
    horizon = box[1] + (box[3] - box[1]) * 0.38
    sdraw.rectangle((box[0], box[1], box[2], horizon), fill=(178, 224, 250, 255))
    bands = [(70, 150, 220), (44, 122, 200), (28, 98, 178), (20, 80, 156)]
    band_h = (box[3] - horizon) / len(bands)
    for i, colour in enumerate(bands):
        sdraw.rectangle((box[0], horizon + i * band_h, box[2], horizon + (i + 1) * band_h + 1),
                        fill=colour + (255,))
    # White crests, larger towards the viewer.
    for row in range(len(bands)):
        y = horizon + (row + 0.5) * band_h
        count = 5 - row
        width = inner / count
        for k in range(count):
            x = box[0] + width * (k + (0.5 if row % 2 else 0.2))
            h = band_h * 0.35
            sdraw.arc((x, y - h, x + width * 0.6, y + h), start=200, end=340,
                      fill=(255, 255, 255, 255), width=SCALE * (2 + row))
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=SCALE * 14, fill=255)
    image.paste(scene, (0, 0), mask)
    draw.rounded_rectangle(box, radius=SCALE * 14, outline=(20, 70, 130, 255), width=SCALE * 2)
    return _finish(image, size)


def _stones(size, margin):
    """Smooth grey pebbles stacked into a little tower, as on a beach or a mountain path."""
    image, draw, m, inner = _canvas(size, margin)
    outline = (78, 84, 92, 255)
    # (centre x, centre y, half width, half height, colour) from the bottom up.
    stones = [(0.50, 0.83, 0.44, 0.15, (150, 156, 164)), (0.47, 0.59, 0.34, 0.12, (176, 180, 186)),
              (0.53, 0.39, 0.25, 0.10, (138, 144, 152)), (0.50, 0.21, 0.16, 0.08, (190, 194, 198))]
    for cx, cy, rx, ry, colour in stones:
        x, y, w, h = m + inner * cx, m + inner * cy, inner * rx, inner * ry
        draw.ellipse((x - w, y - h, x + w, y + h), fill=colour + (255,), outline=outline, width=SCALE * 3)
        # A soft highlight on the upper left of each stone.
        draw.ellipse((x - w * 0.6, y - h * 0.7, x - w * 0.05, y - h * 0.15),
                     fill=tuple(min(255, c + 36) for c in colour) + (255,))
    return _finish(image, size)


_DRAWINGS = {"planks": _planks, "open_box": _open_box, "sea": _sea, "stones": _stones}


def draw_picture(name, size, margin):
    """The drawing called `name` on a transparent `size` square, `margin` pixels clear."""
    if name not in _DRAWINGS:
        raise ValueError("no drawing called %r" % name)
    return _DRAWINGS[name](size, margin)
