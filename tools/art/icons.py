"""White pictograms drawn with cairo paths, laid on the round buttons and hint rows.

Each function draws into a cairo context a shape centred on (cx, cy) whose size is about
s; the caller chooses the colour. Kept apart from the button bodies so that the same gear
or arrow can sit on any button.
"""

import math

import cairo

from artkit import circle, rounded_rect, star_path


def gear(c, cx, cy, s):
    teeth, r_out, r_in = 8, s * 0.5, s * 0.38
    c.new_sub_path()
    for i in range(teeth * 2):
        a0 = i * math.pi / teeth - math.pi / teeth / 2
        a1 = a0 + math.pi / teeth
        r = r_out if i % 2 == 0 else r_in
        c.arc(cx, cy, r, a0, a1)
    c.close_path()
    c.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    circle(c, cx, cy, s * 0.17)


def arrow_left(c, cx, cy, s):
    h = s * 0.5
    c.move_to(cx - h, cy)
    c.line_to(cx - h * 0.05, cy - h * 0.85)
    c.line_to(cx - h * 0.05, cy - h * 0.35)
    c.line_to(cx + h, cy - h * 0.35)
    c.line_to(cx + h, cy + h * 0.35)
    c.line_to(cx - h * 0.05, cy + h * 0.35)
    c.line_to(cx - h * 0.05, cy + h * 0.85)
    c.close_path()


def star(c, cx, cy, s):
    star_path(c, cx, cy + s * 0.04, s * 0.52, s * 0.24, round_r=s * 0.07)


def gift(c, cx, cy, s):
    w = s * 0.84
    # box and lid
    rounded_rect(c, cx - w * 0.45, cy - s * 0.06, w * 0.9, s * 0.5, s * 0.06)
    rounded_rect(c, cx - w * 0.52, cy - s * 0.22, w * 1.04, s * 0.2, s * 0.05)
    # bow loops
    for sign in (-1, 1):
        c.new_sub_path()
        c.save()
        c.translate(cx + sign * s * 0.14, cy - s * 0.33)
        c.rotate(sign * 0.5)
        c.scale(1.0, 0.62)
        c.arc(0, 0, s * 0.16, 0, 2 * math.pi)
        c.restore()
        c.close_path()


def gift_ribbon(c, cx, cy, s):
    """The ribbon band of gift(), drawn in a second colour over it."""
    c.rectangle(cx - s * 0.07, cy - s * 0.22, s * 0.14, s * 0.66)


def letter_f(c, cx, cy, s):
    # A rounded lower-case f built from bars.
    x = cx - s * 0.02
    c.new_sub_path()
    c.move_to(x - s * 0.1, cy + s * 0.48)
    c.line_to(x - s * 0.1, cy - s * 0.18)
    c.arc(x + s * 0.12, cy - s * 0.18, s * 0.22, math.pi, 1.5 * math.pi)
    c.line_to(x + s * 0.28, cy - s * 0.4)
    c.line_to(x + s * 0.28, cy - s * 0.22)
    c.line_to(x + s * 0.14, cy - s * 0.22)
    c.arc_negative(x + s * 0.14, cy - s * 0.12, s * 0.1, 1.5 * math.pi, math.pi)
    c.line_to(x + s * 0.1, cy + s * 0.48)
    c.close_path()
    rounded_rect(c, x - s * 0.24, cy - s * 0.08, s * 0.48, s * 0.17, s * 0.03)


def home(c, cx, cy, s):
    c.move_to(cx, cy - s * 0.48)
    c.line_to(cx + s * 0.5, cy - s * 0.02)
    c.line_to(cx + s * 0.36, cy - s * 0.02)
    c.line_to(cx + s * 0.36, cy + s * 0.42)
    c.line_to(cx + s * 0.1, cy + s * 0.42)
    c.line_to(cx + s * 0.1, cy + s * 0.14)
    c.line_to(cx - s * 0.1, cy + s * 0.14)
    c.line_to(cx - s * 0.1, cy + s * 0.42)
    c.line_to(cx - s * 0.36, cy + s * 0.42)
    c.line_to(cx - s * 0.36, cy - s * 0.02)
    c.line_to(cx - s * 0.5, cy - s * 0.02)
    c.close_path()


def bulb(c, cx, cy, s):
    circle(c, cx, cy - s * 0.1, s * 0.32)
    c.move_to(cx - s * 0.2, cy + s * 0.1)
    c.line_to(cx + s * 0.2, cy + s * 0.1)
    c.line_to(cx + s * 0.14, cy + s * 0.3)
    c.line_to(cx - s * 0.14, cy + s * 0.3)
    c.close_path()
    rounded_rect(c, cx - s * 0.15, cy + s * 0.33, s * 0.3, s * 0.07, s * 0.03)
    rounded_rect(c, cx - s * 0.11, cy + s * 0.43, s * 0.22, s * 0.07, s * 0.03)


def speaker(c, cx, cy, s):
    x = cx - s * 0.16
    c.move_to(x - s * 0.3, cy - s * 0.14)
    c.line_to(x - s * 0.12, cy - s * 0.14)
    c.line_to(x + s * 0.12, cy - s * 0.38)
    c.line_to(x + s * 0.12, cy + s * 0.38)
    c.line_to(x - s * 0.12, cy + s * 0.14)
    c.line_to(x - s * 0.3, cy + s * 0.14)
    c.close_path()


def speaker_waves(c, cx, cy, s):
    """Sound waves beside speaker(): stroke them."""
    x = cx - s * 0.04
    for r in (s * 0.2, s * 0.36):
        c.new_sub_path()
        c.arc(x, cy, r, -0.8, 0.8)


def note(c, cx, cy, s):
    # Two beamed eighth notes.
    for dx in (-0.22, 0.26):
        c.new_sub_path()
        c.save()
        c.translate(cx + s * dx - s * 0.08, cy + s * 0.3)
        c.rotate(-0.35)
        c.scale(1.0, 0.75)
        c.arc(0, 0, s * 0.15, 0, 2 * math.pi)
        c.restore()
        c.close_path()
    c.move_to(cx - s * 0.2, cy + s * 0.28)
    c.line_to(cx - s * 0.2, cy - s * 0.3)
    c.line_to(cx + s * 0.42, cy - s * 0.44)
    c.line_to(cx + s * 0.42, cy + s * 0.28)
    c.line_to(cx + s * 0.32, cy + s * 0.28)
    c.line_to(cx + s * 0.32, cy - s * 0.22)
    c.line_to(cx - s * 0.1, cy - s * 0.12)
    c.line_to(cx - s * 0.1, cy + s * 0.28)
    c.close_path()


def play_triangle(c, cx, cy, s):
    r = s * 0.5
    c.move_to(cx - r * 0.6, cy - r * 0.85)
    c.line_to(cx + r * 0.9, cy)
    c.line_to(cx - r * 0.6, cy + r * 0.85)
    c.close_path()


def replay(c, cx, cy, s):
    """A circular arrow (stroke-less: a thick ring segment with a head)."""
    r_out, r_in = s * 0.46, s * 0.28
    a0, a1 = -0.35 * math.pi, 1.3 * math.pi
    c.new_sub_path()
    c.arc(cx, cy, r_out, a0, a1)
    c.arc_negative(cx, cy, r_in, a1, a0)
    c.close_path()
    # arrow head at the start of the ring
    ax, ay = cx + (r_out + r_in) / 2 * math.cos(a0), cy + (r_out + r_in) / 2 * math.sin(a0)
    c.move_to(ax - s * 0.06, ay - s * 0.3)
    c.line_to(ax + s * 0.3, ay + s * 0.02)
    c.line_to(ax - s * 0.12, ay + s * 0.2)
    c.close_path()


def check(c, cx, cy, s):
    c.move_to(cx - s * 0.46, cy + s * 0.02)
    c.line_to(cx - s * 0.28, cy - s * 0.16)
    c.line_to(cx - s * 0.1, cy + s * 0.04)
    c.line_to(cx + s * 0.3, cy - s * 0.4)
    c.line_to(cx + s * 0.48, cy - s * 0.22)
    c.line_to(cx - s * 0.1, cy + s * 0.4)
    c.close_path()


def cross(c, cx, cy, s):
    w = s * 0.16
    for a in (math.pi / 4, -math.pi / 4):
        c.save()
        c.translate(cx, cy)
        c.rotate(a)
        rounded_rect(c, -s * 0.5, -w, s, 2 * w, w)
        c.restore()


def lock(c, cx, cy, s):
    rounded_rect(c, cx - s * 0.36, cy - s * 0.06, s * 0.72, s * 0.56, s * 0.1)
    c.new_sub_path()
    c.arc(cx, cy - s * 0.12, s * 0.26, math.pi, 2 * math.pi)
    c.line_to(cx + s * 0.26, cy)
    c.line_to(cx + s * 0.14, cy)
    c.line_to(cx + s * 0.14, cy - s * 0.12)
    c.arc_negative(cx, cy - s * 0.12, s * 0.14, 2 * math.pi, math.pi)
    c.line_to(cx - s * 0.14, cy)
    c.line_to(cx - s * 0.26, cy)
    c.close_path()


def keyhole(c, cx, cy, s):
    circle(c, cx, cy + s * 0.16, s * 0.08)
    c.move_to(cx - s * 0.04, cy + s * 0.18)
    c.line_to(cx + s * 0.04, cy + s * 0.18)
    c.line_to(cx + s * 0.06, cy + s * 0.34)
    c.line_to(cx - s * 0.06, cy + s * 0.34)
    c.close_path()


def people(c, cx, cy, s):
    """Two friends: heads and shoulders."""
    for dx, k in ((-0.18, 0.85), (0.18, 1.0)):
        x = cx + s * dx
        circle(c, x, cy - s * 0.16 * k, s * 0.15 * k)
        c.new_sub_path()
        c.arc(x, cy + s * 0.32, s * 0.27 * k, math.pi, 2 * math.pi)
        c.close_path()


def question(c, cx, cy, s):
    """A bold question mark (ring segment + stem + dot)."""
    r_out, r_in = s * 0.3, s * 0.15
    y = cy - s * 0.16
    c.new_sub_path()
    c.arc(cx, y, r_out, math.pi * 0.95, math.pi * 2.45)
    c.line_to(cx + s * 0.08, cy + s * 0.2)
    c.line_to(cx - s * 0.08, cy + s * 0.2)
    c.line_to(cx - s * 0.08, y + r_in + s * 0.02)
    c.arc_negative(cx, y, r_in, math.pi * 2.45, math.pi * 0.95)
    c.close_path()
    circle(c, cx, cy + s * 0.38, s * 0.09)


def video(c, cx, cy, s):
    rounded_rect(c, cx - s * 0.5, cy - s * 0.3, s * 0.68, s * 0.6, s * 0.12)
    c.move_to(cx + s * 0.22, cy - s * 0.04)
    c.line_to(cx + s * 0.5, cy - s * 0.26)
    c.line_to(cx + s * 0.5, cy + s * 0.26)
    c.line_to(cx + s * 0.22, cy + s * 0.04)
    c.close_path()


def picture(c, cx, cy, s):
    """A framed landscape: mountains and a sun, for the caption hints."""
    rounded_rect(c, cx - s * 0.5, cy - s * 0.38, s, s * 0.76, s * 0.1)


def picture_inner(c, cx, cy, s):
    c.move_to(cx - s * 0.4, cy + s * 0.28)
    c.line_to(cx - s * 0.12, cy - s * 0.06)
    c.line_to(cx + s * 0.04, cy + s * 0.12)
    c.line_to(cx + s * 0.18, cy - s * 0.02)
    c.line_to(cx + s * 0.4, cy + s * 0.28)
    c.close_path()
    circle(c, cx + s * 0.2, cy - s * 0.18, s * 0.09)


def eraser(c, cx, cy, s):
    c.save()
    c.translate(cx, cy)
    c.rotate(-math.pi / 4)
    rounded_rect(c, -s * 0.5, -s * 0.2, s, s * 0.4, s * 0.08)
    c.restore()


def eraser_tip(c, cx, cy, s):
    c.save()
    c.translate(cx, cy)
    c.rotate(-math.pi / 4)
    rounded_rect(c, -s * 0.5, -s * 0.2, s * 0.38, s * 0.4, s * 0.08)
    c.restore()


def book(c, cx, cy, s):
    for sign in (-1, 1):
        c.move_to(cx, cy - s * 0.28)
        c.curve_to(cx + sign * s * 0.2, cy - s * 0.4, cx + sign * s * 0.4, cy - s * 0.38,
                   cx + sign * s * 0.5, cy - s * 0.32)
        c.line_to(cx + sign * s * 0.5, cy + s * 0.34)
        c.curve_to(cx + sign * s * 0.4, cy + s * 0.28, cx + sign * s * 0.2, cy + s * 0.3,
                   cx, cy + s * 0.42)
        c.close_path()
