"""Drawing kit shared by the picture generators.

Shapes are drawn with cairo (smooth anti-aliased paths and gradients), text with Pillow
(it loads any font file), and layers are stacked as Pillow RGBA images. Every picture of
the game is built from these few pieces so that the whole set keeps one look: rounded
shapes, soft vertical gradients, a darker "lip" under buttons, a white gloss on top and
a gentle drop shadow.
"""

import math
import os

import cairo
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RES = os.path.join(ROOT, "Resources")

# Fonts drawn into pictures (from Debian's fonts-cherrybomb, fonts-league-spartan and
# fonts-liberation): a bubbly face for titles, a heavy geometric face for the letter tiles
# (it stays readable at the half size a letter has in an answer slot), and a plain bold.
TITLE_FONT = "/usr/share/fonts/opentype/cherrybomb/CherryBomb-Regular.otf"
LETTER_FONT = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Black.otf"
PLAIN_BOLD_FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"

# One palette for everything (RGB 0..255).
SKY_TOP = (78, 190, 245)
SKY_BOTTOM = (176, 231, 255)
NAVY = (22, 62, 122)
NAVY_DARK = (14, 40, 86)
CREAM = (255, 250, 236)
CREAM_DARK = (246, 226, 186)
SUN = (255, 214, 74)
SUN_DARK = (240, 160, 24)
ORANGE = (255, 150, 58)
ORANGE_DARK = (214, 96, 24)
GREEN = (120, 214, 76)
GREEN_DARK = (60, 160, 44)
BLUE = (66, 170, 245)
BLUE_DARK = (28, 110, 200)
PINK = (255, 104, 150)
PINK_DARK = (210, 54, 104)
RED = (255, 86, 86)
RED_DARK = (196, 40, 52)
PURPLE = (150, 110, 240)
PURPLE_DARK = (98, 62, 190)
GREY = (176, 186, 200)
GREY_DARK = (120, 132, 150)
WHITE = (255, 255, 255)


def rgb(c, a=1.0):
    """Cairo colour tuple from 0..255 RGB and a 0..1 alpha."""
    return (c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, a)


def mix(a, b, t):
    """Blend two RGB colours, t = 0 gives a, 1 gives b."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ---------------------------------------------------------------- cairo <-> Pillow

def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))
    return s, cairo.Context(s)


def to_image(s):
    s.flush()
    return Image.frombuffer("RGBA", (s.get_width(), s.get_height()), bytes(s.get_data()),
                            "raw", "BGRa", s.get_stride(), 1).copy()


def blank(w, h):
    return Image.new("RGBA", (int(w), int(h)), (0, 0, 0, 0))


def stack(*layers):
    """Alpha-composites same-size layers, first at the bottom."""
    out = layers[0].copy()
    for layer in layers[1:]:
        out = Image.alpha_composite(out, layer)
    return out


def paste(dst, src, cx, cy):
    """Composites src onto dst with src's centre at (cx, cy) (top-down pixel coordinates)."""
    layer = blank(*dst.size)
    layer.paste(src, (int(round(cx - src.width / 2)), int(round(cy - src.height / 2))), src)
    return Image.alpha_composite(dst, layer)


# ---------------------------------------------------------------- paths

def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def circle(ctx, cx, cy, r):
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.close_path()


def star_path(ctx, cx, cy, r_out, r_in, points=5, rot=-math.pi / 2, round_r=0.0):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = rot + i * math.pi / points
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    if round_r <= 0:
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.close_path()
        return
    # Rounded corners: cut each corner and bridge it with a curve through the corner.
    n = len(pts)
    for i in range(n):
        p0, p1, p2 = pts[i - 1], pts[i], pts[(i + 1) % n]
        a = _toward(p1, p0, round_r)
        b = _toward(p1, p2, round_r)
        if i == 0:
            ctx.move_to(*a)
        else:
            ctx.line_to(*a)
        ctx.curve_to(p1[0], p1[1], p1[0], p1[1], b[0], b[1])
    ctx.close_path()


def _toward(p, q, d):
    dx, dy = q[0] - p[0], q[1] - p[1]
    ln = math.hypot(dx, dy) or 1.0
    d = min(d, ln / 2.5)
    return (p[0] + dx / ln * d, p[1] + dy / ln * d)


def vgrad(y0, y1, top, bottom, a0=1.0, a1=1.0):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgba(0, *rgb(top, a0))
    g.add_color_stop_rgba(1, *rgb(bottom, a1))
    return g


def shape(w, h, path_fn, source, stroke=None, stroke_w=0):
    """One filled (and optionally stroked) path as an image."""
    s, ctx = surface(w, h)
    path_fn(ctx)
    ctx.set_source(source) if isinstance(source, cairo.Pattern) else ctx.set_source_rgba(*source)
    if stroke is not None and stroke_w > 0:
        ctx.fill_preserve()
        ctx.set_line_width(stroke_w)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.set_source_rgba(*stroke)
        ctx.stroke()
    else:
        ctx.fill()
    return to_image(s)


def shadow_of(img, blur=6, dx=0, dy=4, alpha=0.35, color=(10, 40, 80)):
    """A soft shadow under a picture, same canvas."""
    a = img.getchannel("A").point(lambda v: int(v * alpha))
    sh = Image.new("RGBA", img.size, color + (0,))
    sh.putalpha(a)
    moved = blank(*img.size)
    moved.paste(sh, (dx, dy))
    return moved.filter(ImageFilter.GaussianBlur(blur))


def clip_to(img, mask_img):
    """Keeps img only where mask_img is opaque (multiplies the alphas)."""
    out = img.copy()
    a = ImageChops.multiply(img.getchannel("A"), mask_img.getchannel("A"))
    out.putalpha(a)
    return out


# ---------------------------------------------------------------- building blocks

def candy(w, h, path_fn_at, color, dark, lip=7, gloss=True, outline=WHITE, outline_w=3,
          shadow=True, pad=0, gloss_at=None):
    """A glossy "candy" shape: darker lip below, vertical gradient body, white rim and
    a soft gloss in the upper half. path_fn_at(ctx, x, y, w, h) draws the outline of a
    shape filling the given box. Returns an image of size (w, h); the shape is inset by
    pad on every side to leave room for the shadow."""
    bx, by, bw, bh = pad, pad, w - 2 * pad, h - 2 * pad - lip
    lip_img = shape(w, h, lambda c: path_fn_at(c, bx, by + lip, bw, bh), rgb(dark))
    body = shape(w, h, lambda c: path_fn_at(c, bx, by, bw, bh),
                 vgrad(by, by + bh, mix(color, WHITE, 0.25), color),
                 rgb(outline, 0.95) if outline else None, outline_w)
    layers = []
    if shadow:
        layers.append(shadow_of(lip_img, blur=5, dy=4, alpha=0.35))
    layers += [lip_img, body]
    if gloss:
        inset = max(outline_w + 2, bh * 0.08)
        gfn = gloss_at or path_fn_at
        gl = shape(w, h, lambda c: gfn(c, bx + inset, by + inset * 0.8,
                                              bw - 2 * inset, bh * 0.42),
                   vgrad(by, by + bh * 0.5, WHITE, WHITE, 0.55, 0.08))
        layers.append(gl)
    base = blank(w, h)
    return stack(base, *layers)


def rr_at(r):
    return lambda c, x, y, w, h: rounded_rect(c, x, y, w, h, r)


def circle_at(c, x, y, w, h):
    circle(c, x + w / 2, y + h / 2, min(w, h) / 2)


def ellipse_at(c, x, y, w, h):
    c.save()
    c.translate(x + w / 2, y + h / 2)
    c.scale(w / 2, h / 2)
    c.new_sub_path()
    c.arc(0, 0, 1, 0, 2 * math.pi)
    c.close_path()
    c.restore()


def font(path, size):
    return ImageFont.truetype(path, size)


def text_image(text, size, fill_top, fill_bottom=None, stroke=NAVY, stroke_w=6,
               font_path=TITLE_FONT, shadow=True, max_width=None, tracking=0):
    """Bold outlined text with a vertical gradient fill, trimmed to its ink plus margins.
    max_width shrinks the font until the text fits."""
    while True:
        f = font(font_path, size)
        l, t, r, b = f.getbbox(text, stroke_width=stroke_w)
        width = r - l + tracking * (len(text) - 1)
        if max_width is None or width <= max_width or size <= 10:
            break
        size -= 2
    m = stroke_w + 10
    w, h = int(width + 2 * m), int(b - t + 2 * m)
    mask = Image.new("L", (w, h), 0)
    outline = Image.new("L", (w, h), 0)
    x = m - l
    for ch in (text if tracking else [text]):
        ImageDraw.Draw(mask).text((x, m - t), ch, font=f, fill=255)
        ImageDraw.Draw(outline).text((x, m - t), ch, font=f, fill=255, stroke_width=stroke_w,
                                     stroke_fill=255)
        if tracking:
            x += f.getlength(ch) + tracking
    fill_bottom = fill_bottom or fill_top
    grad = gradient_image(w, h, fill_top, fill_bottom, m, h - m)
    body = grad.copy()
    body.putalpha(mask)
    out_layer = Image.new("RGBA", (w, h), tuple(stroke) + (0,))
    out_layer.putalpha(outline)
    layers = [blank(w, h)]
    if shadow:
        layers.append(shadow_of(out_layer, blur=3, dy=4, alpha=0.45))
    layers += [out_layer, body]
    return stack(*layers)


def gradient_image(w, h, top, bottom, y0=0, y1=None):
    s, ctx = surface(w, h)
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(vgrad(y0, h if y1 is None else y1, top, bottom))
    ctx.fill()
    return to_image(s)


def save(img, rel):
    path = os.path.join(RES, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, optimize=True)
    return path
