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


def _frame_scene(image, scene, box, rim):
    """Lays a landscape (`scene`, drawn over the whole canvas) into `box` on `image` as a
    picture with rounded corners and a thin `rim` (RGB) round it."""
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=SCALE * 14, fill=255)
    image.paste(scene, (0, 0), mask)
    ImageDraw.Draw(image).rounded_rectangle(box, radius=SCALE * 14, outline=rim + (255,), width=SCALE * 2)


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


# The sea's two looks: the blue of open water, and the green of a warm shallow one under a
# paler sky, so that two levels in a row never show the same sea.
_SEA_LOOKS = {
    "blue": ((178, 224, 250), [(70, 150, 220), (44, 122, 200), (28, 98, 178), (20, 80, 156)], (20, 70, 130)),
    "green": ((214, 238, 246), [(84, 200, 196), (46, 170, 176), (26, 140, 160), (18, 112, 140)], (16, 90, 110)),
}


def _sea(size, margin, look="blue"):
    """Open water to the horizon under a clear sky, with rows of breaking waves."""
    sky, bands, rim = _SEA_LOOKS[look]
    image, draw, m, inner = _canvas(size, margin)
    box = (m, m + inner * 0.1, m + inner, m + inner * 0.9)
    scene = Image.new("RGBA", image.size, (0, 0, 0, 0))
    sdraw = ImageDraw.Draw(scene)
    horizon = box[1] + (box[3] - box[1]) * 0.38
    sdraw.rectangle((box[0], box[1], box[2], horizon), fill=sky + (255,))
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
    _frame_scene(image, scene, box, rim)
    return _finish(image, size)


# Where the stones lie, (centre x, centre y, half width, half height, colour) in the order
# they are drawn: stacked into a little tower, or three pebbles side by side on the ground.
_STONE_LAYOUTS = {
    "stack": [(0.50, 0.83, 0.44, 0.15, (150, 156, 164)), (0.47, 0.59, 0.34, 0.12, (176, 180, 186)),
              (0.53, 0.39, 0.25, 0.10, (138, 144, 152)), (0.50, 0.21, 0.16, 0.08, (190, 194, 198))],
    "row": [(0.22, 0.66, 0.21, 0.15, (166, 160, 150)), (0.77, 0.68, 0.22, 0.14, (150, 156, 164)),
            (0.50, 0.60, 0.27, 0.21, (182, 184, 186))],
}


def _stones(size, margin, layout="stack"):
    """Smooth grey pebbles, as on a beach or a mountain path."""
    image, draw, m, inner = _canvas(size, margin)
    outline = (78, 84, 92, 255)
    stones = _STONE_LAYOUTS[layout]
    for cx, cy, rx, ry, colour in stones:
        x, y, w, h = m + inner * cx, m + inner * cy, inner * rx, inner * ry
        draw.ellipse((x - w, y - h, x + w, y + h), fill=colour + (255,), outline=outline, width=SCALE * 3)
        # A soft highlight on the upper left of each stone.
        draw.ellipse((x - w * 0.6, y - h * 0.7, x - w * 0.05, y - h * 0.15),
                     fill=tuple(min(255, c + 36) for c in colour) + (255,))
    return _finish(image, size)


def _shade(colour, amount):
    """`colour` (RGB) made lighter (amount > 0) or darker, as an opaque RGBA fill."""
    return tuple(max(0, min(255, c + amount)) for c in colour) + (255,)


def _cooking_pot(size, margin):
    """A steel stockpot with its lid on and a handle either side, empty and cold."""
    image, draw, m, inner = _canvas(size, margin)
    steel = (168, 176, 186)
    outline = (64, 70, 80, 255)
    w = SCALE * 3
    x0, x1 = m + inner * 0.14, m + inner * 0.86
    top, bottom = m + inner * 0.36, m + inner * 0.92
    for hx in (x0 - inner * 0.12, x1 - inner * 0.02):
        draw.rounded_rectangle((hx, top + inner * 0.08, hx + inner * 0.14, top + inner * 0.18),
                               radius=SCALE * 4, fill=_shade(steel, -50), outline=outline, width=w)
    draw.rounded_rectangle((x0, top, x1, bottom), radius=SCALE * 8, fill=_shade(steel, 0),
                           outline=outline, width=w)
    # A light stripe down the body makes it read as round metal.
    draw.rectangle((x0 + inner * 0.1, top + w * 2, x0 + inner * 0.18, bottom - w * 3), fill=_shade(steel, 50))
    draw.rectangle((x1 - inner * 0.16, top + w * 2, x1 - inner * 0.1, bottom - w * 3), fill=_shade(steel, -24))
    # The lid: a flat dome over the rim and a knob on top.
    draw.chord((x0 - inner * 0.03, top - inner * 0.16, x1 + inner * 0.03, top + inner * 0.06),
               start=180, end=360, fill=_shade(steel, 20), outline=outline, width=w)
    draw.rounded_rectangle((x0 - inner * 0.04, top - inner * 0.04, x1 + inner * 0.04, top + inner * 0.04),
                           radius=SCALE * 4, fill=_shade(steel, -30), outline=outline, width=w)
    cx = (x0 + x1) / 2
    draw.rounded_rectangle((cx - inner * 0.08, top - inner * 0.26, cx + inner * 0.08, top - inner * 0.14),
                           radius=SCALE * 5, fill=(60, 60, 66, 255), outline=outline, width=w)
    return _finish(image, size)


def _frying_pan(size, margin):
    """An empty black frying pan seen a little from above, its long handle out to the right."""
    image, draw, m, inner = _canvas(size, margin)
    outline = (24, 24, 28, 255)
    w = SCALE * 3
    cx, cy, rx, ry = m + inner * 0.36, m + inner * 0.56, inner * 0.36, inner * 0.24
    # The handle first, so that the pan's rim lies over its end; it ends in a hanging hole.
    hy = cy - ry * 0.1
    draw.rounded_rectangle((cx + rx * 0.8, hy - inner * 0.05, m + inner, hy + inner * 0.05),
                           radius=SCALE * 8, fill=(40, 40, 46, 255), outline=outline, width=w)
    draw.ellipse((m + inner * 0.9, hy - inner * 0.02, m + inner * 0.94, hy + inner * 0.02), fill=(0, 0, 0, 0))
    # The side wall of the pan below the rim, then the rim and the cooking surface.
    draw.ellipse((cx - rx, cy - ry + inner * 0.08, cx + rx, cy + ry + inner * 0.08), fill=(30, 30, 34, 255),
                 outline=outline, width=w)
    draw.rectangle((cx - rx + w, cy, cx + rx - w, cy + inner * 0.08), fill=(30, 30, 34, 255))
    draw.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=(70, 72, 78, 255), outline=outline, width=w)
    draw.ellipse((cx - rx * 0.84, cy - ry * 0.8, cx + rx * 0.84, cy + ry * 0.8), fill=(40, 42, 48, 255))
    draw.arc((cx - rx * 0.6, cy - ry * 0.6, cx + rx * 0.6, cy + ry * 0.6), start=200, end=250,
             fill=(120, 124, 132, 255), width=SCALE * 4)
    return _finish(image, size)


def _cup_and_saucer(size, margin):
    """An empty white cup with a blue rim and a handle, standing on its saucer."""
    image, draw, m, inner = _canvas(size, margin)
    outline = (40, 64, 110, 255)
    china = (250, 250, 252, 255)
    blue = (64, 112, 196, 255)
    w = SCALE * 3
    # Saucer.
    draw.ellipse((m + inner * 0.02, m + inner * 0.74, m + inner * 0.98, m + inner * 0.96), fill=china,
                 outline=outline, width=w)
    draw.ellipse((m + inner * 0.26, m + inner * 0.78, m + inner * 0.74, m + inner * 0.9), outline=(200, 206, 220, 255),
                 width=w)
    x0, x1 = m + inner * 0.16, m + inner * 0.76
    top, bottom = m + inner * 0.3, m + inner * 0.84
    # Handle on the right.
    draw.ellipse((x1 - inner * 0.1, top + inner * 0.1, x1 + inner * 0.2, top + inner * 0.4), outline=outline,
                 width=SCALE * 9)
    draw.ellipse((x1 - inner * 0.1, top + inner * 0.1, x1 + inner * 0.2, top + inner * 0.4), outline=china,
                 width=SCALE * 4)
    # The bowl of the cup: wide at the rim, rounded at the foot.
    draw.chord((x0, top - (bottom - top), x1, bottom), start=0, end=180, fill=china, outline=outline, width=w)
    draw.rectangle((x0 + w, top, x1 - w, top + inner * 0.05), fill=blue)
    draw.ellipse((x0, top - inner * 0.06, x1, top + inner * 0.06), fill=(226, 230, 238, 255), outline=outline,
                 width=w)
    return _finish(image, size)


def _brick_wall(size, margin):
    """A stretch of red brick wall, rows of bricks laid in bond with pale mortar."""
    image, draw, m, inner = _canvas(size, margin)
    mortar = (214, 204, 190, 255)
    box = (m, m + inner * 0.1, m + inner, m + inner * 0.92)
    draw.rectangle(box, fill=mortar, outline=(120, 60, 44, 255), width=SCALE * 3)
    rows = 7
    row_h = (box[3] - box[1]) / rows
    brick_w = inner / 4
    gap = SCALE * 3
    reds = [(178, 74, 52), (196, 88, 62), (164, 66, 50), (188, 96, 70)]
    for r in range(rows):
        y0 = box[1] + r * row_h
        offset = 0 if r % 2 == 0 else -brick_w / 2
        k = 0
        x = box[0] + offset
        while x < box[2]:
            left, right = max(box[0], x) + gap / 2, min(box[2], x + brick_w) - gap / 2
            if right - left > gap:
                draw.rectangle((left, y0 + gap / 2, right, y0 + row_h - gap / 2), fill=_shade(reds[(r + k) % 4], 0))
            x += brick_w
            k += 1
    draw.rectangle(box, outline=(120, 60, 44, 255), width=SCALE * 3)
    return _finish(image, size)


def _glass_of_water(size, margin):
    """A clear tumbler filled three quarters with water."""
    image, draw, m, inner = _canvas(size, margin)
    outline = (90, 130, 170, 255)
    w = SCALE * 3
    top_l, top_r = m + inner * 0.18, m + inner * 0.82
    bot_l, bot_r = m + inner * 0.27, m + inner * 0.73
    top, bottom = m + inner * 0.04, m + inner * 0.96
    level = m + inner * 0.3
    t = (level - top) / (bottom - top)
    lvl_l, lvl_r = top_l + (bot_l - top_l) * t, top_r + (bot_r - top_r) * t
    draw.polygon([(top_l, top), (top_r, top), (bot_r, bottom), (bot_l, bottom)], fill=(226, 240, 250, 150))
    draw.polygon([(lvl_l, level), (lvl_r, level), (bot_r, bottom), (bot_l, bottom)], fill=(64, 156, 230, 255))
    draw.ellipse((lvl_l, level - inner * 0.04, lvl_r, level + inner * 0.04), fill=(140, 200, 246, 255))
    # Shine on the glass and its thick base.
    draw.line((top_l + inner * 0.1, top + inner * 0.1, bot_l + inner * 0.08, bottom - inner * 0.14),
              fill=(255, 255, 255, 200), width=SCALE * 5)
    draw.rectangle((bot_l, bottom - inner * 0.06, bot_r, bottom), fill=(150, 196, 230, 255))
    draw.polygon([(top_l, top), (top_r, top), (bot_r, bottom), (bot_l, bottom)], outline=outline, width=w)
    draw.ellipse((top_l, top - inner * 0.03, top_r, top + inner * 0.03), outline=outline, width=w)
    return _finish(image, size)


def _paper_stack(size, margin):
    """A loose stack of blank white sheets, a little fanned out."""
    image, draw, m, inner = _canvas(size, margin)
    outline = (120, 128, 140, 255)
    w = SCALE * 2
    sheet_w, sheet_h = inner * 0.62, inner * 0.8
    cx, cy = m + inner / 2, m + inner / 2
    for angle, shade, dx in ((-16, 226, -inner * 0.06), (-6, 238, -inner * 0.02), (7, 250, inner * 0.03)):
        sheet = Image.new("RGBA", image.size, (0, 0, 0, 0))
        sd = ImageDraw.Draw(sheet)
        sd.rectangle((cx - sheet_w / 2, cy - sheet_h / 2, cx + sheet_w / 2, cy + sheet_h / 2),
                     fill=(shade, shade, shade + 4 if shade < 251 else 255, 255), outline=outline, width=w)
        sheet = sheet.rotate(angle, resample=Image.BICUBIC, center=(cx, cy), translate=(dx, 0))
        image.alpha_composite(sheet)
    return _finish(image, size)


def _road(size, margin):
    """A country road running straight to the horizon between green fields."""
    image, draw, m, inner = _canvas(size, margin)
    box = (m, m + inner * 0.1, m + inner, m + inner * 0.9)
    scene = Image.new("RGBA", image.size, (0, 0, 0, 0))
    sd = ImageDraw.Draw(scene)
    horizon = box[1] + (box[3] - box[1]) * 0.34
    sd.rectangle((box[0], box[1], box[2], horizon), fill=(176, 222, 248, 255))
    sd.rectangle((box[0], horizon, box[2], box[3]), fill=(112, 184, 84, 255))
    cx = (box[0] + box[2]) / 2
    vanish = inner * 0.04
    sd.polygon([(cx - vanish, horizon), (cx + vanish, horizon), (box[2] - inner * 0.04, box[3]),
                (box[0] + inner * 0.04, box[3])], fill=(86, 90, 98, 255))
    # White edge lines and the dashed middle line, the dashes longer towards the viewer.
    for side in (-1, 1):
        sd.line((cx + side * vanish * 0.8, horizon, cx + side * (inner * 0.42), box[3]),
                fill=(236, 236, 236, 255), width=SCALE * 2)
    y, length = horizon + SCALE * 2, inner * 0.03
    while y < box[3]:
        t = (y - horizon) / (box[3] - horizon)
        half = SCALE * (1 + 4 * t)
        sd.polygon([(cx - half, y), (cx + half, y), (cx + half * 1.2, y + length), (cx - half * 1.2, y + length)],
                   fill=(250, 214, 60, 255))
        y += length * 2
        length *= 1.45
    _frame_scene(image, scene, box, (60, 100, 60))
    return _finish(image, size)


def _hand_net(size, margin):
    """A net on a long wooden pole: a hoop with a deep mesh bag, as for catching butterflies."""
    image, draw, m, inner = _canvas(size, margin)
    rope = (90, 96, 110, 255)
    # The pole, from the lower left up to the hoop.
    draw.line((m + inner * 0.04, m + inner * 0.96, m + inner * 0.37, m + inner * 0.34), fill=(110, 70, 36, 255),
              width=SCALE * 9)
    cx, cy, r = m + inner * 0.62, m + inner * 0.3, inner * 0.27
    # The bag hangs below the hoop; a diamond mesh over it.
    bag = [(cx - r, cy), (cx - r * 0.7, cy + r * 1.5), (cx, cy + r * 2.2), (cx + r * 0.7, cy + r * 1.5), (cx + r, cy)]
    mesh = Image.new("RGBA", image.size, (0, 0, 0, 0))
    md = ImageDraw.Draw(mesh)
    md.polygon(bag, fill=(236, 240, 246, 150))
    step = inner * 0.075
    k = -inner
    while k < inner:
        md.line((cx - r * 1.2 + k, cy - r * 0.2, cx - r * 1.2 + k + r * 3, cy + r * 2.8), fill=rope, width=SCALE * 2)
        md.line((cx + r * 1.2 - k, cy - r * 0.2, cx + r * 1.2 - k - r * 3, cy + r * 2.8), fill=rope, width=SCALE * 2)
        k += step
    clip = Image.new("L", image.size, 0)
    ImageDraw.Draw(clip).polygon(bag, fill=255)
    image.paste(mesh, (0, 0), clip)
    draw.line(bag, fill=rope, width=SCALE * 3)
    draw.ellipse((cx - r, cy - r * 0.3, cx + r, cy + r * 0.3), outline=(110, 70, 36, 255), width=SCALE * 6)
    return _finish(image, size)


def _paper_bag(size, margin):
    """A brown paper carrier bag with a folded top and two string handles."""
    image, draw, m, inner = _canvas(size, margin)
    kraft = (206, 156, 100)
    outline = (110, 74, 40, 255)
    w = SCALE * 3
    x0, x1 = m + inner * 0.16, m + inner * 0.84
    top, bottom = m + inner * 0.34, m + inner * 0.98
    # Handles first, behind the front.
    for hx in (x0 + inner * 0.2, x1 - inner * 0.2):
        draw.arc((hx - inner * 0.12, top - inner * 0.26, hx + inner * 0.12, top + inner * 0.2), start=180, end=360,
                 fill=(130, 90, 50, 255), width=SCALE * 5)
    draw.polygon([(x0, top), (x1, top), (x1 + inner * 0.03, bottom), (x0 - inner * 0.03, bottom)],
                 fill=_shade(kraft, 0), outline=outline, width=w)
    # The folded band along the top and the creases of the side gussets.
    draw.rectangle((x0, top, x1, top + inner * 0.1), fill=_shade(kraft, 18), outline=outline, width=w)
    for gx, lean in ((x0 + inner * 0.1, -1), (x1 - inner * 0.1, 1)):
        draw.line((gx, top + inner * 0.1, gx + lean * inner * 0.02, bottom - inner * 0.04), fill=_shade(kraft, -34),
                  width=SCALE * 2)
    return _finish(image, size)


_DRAWINGS = {
    "planks": _planks, "open_box": _open_box, "stones": _stones,
    "stones_row": lambda size, margin: _stones(size, margin, "row"),
    "sea": _sea, "sea_green": lambda size, margin: _sea(size, margin, "green"),
    "cooking_pot": _cooking_pot, "frying_pan": _frying_pan, "cup_and_saucer": _cup_and_saucer,
    "brick_wall": _brick_wall, "glass_of_water": _glass_of_water, "paper_stack": _paper_stack,
    "road": _road, "hand_net": _hand_net, "paper_bag": _paper_bag,
}


def draw_picture(name, size, margin):
    """The drawing called `name` on a transparent `size` square, `margin` pixels clear."""
    if name not in _DRAWINGS:
        raise ValueError("no drawing called %r" % name)
    return _DRAWINGS[name](size, margin)
