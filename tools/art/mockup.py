#!/usr/bin/python3
"""Composes still mock-ups of the main screens from the generated pictures, at the places
the game puts them, so the set can be judged together before the game draws it.

Usage: /usr/bin/python3 tools/art/mockup.py OUT_DIR
Writes menu.png, puzzle.png, hint.png, levels.png, daily.png, settings.png, result.png and
message.png (720 x 1280 each) into OUT_DIR. Coordinates below are design coordinates with
the origin at the bottom-left, as in the game.
"""

import os
import sys

from PIL import Image, ImageDraw

from artkit import RES, blank, font, stack

W, H = 720, 1280
ARIAL = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
EMOJI = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
_cache = {}


def pic(rel):
    if rel not in _cache:
        _cache[rel] = Image.open(os.path.join(RES, rel)).convert("RGBA")
    return _cache[rel]


def frame(name):
    """A frame of the letter sheet, read through the plist the game reads."""
    import re
    if "sheet" not in _cache:
        text = open(os.path.join(RES, "res", "sprites.plist")).read()
        _cache["sheet"] = {m.group(1): tuple(int(v) for v in m.group(2, 3, 4, 5)) for m in re.finditer(
            r"<key>([^<]+)</key>\s*<dict>\s*<key>frame</key>\s*<string>\{\{(\d+),(\d+)\},\{(\d+),(\d+)\}\}",
            text)}
        _cache["sheet_img"] = pic("res/sprites.png")
    x, y, w, h = _cache["sheet"][name]
    return _cache["sheet_img"].crop((x, y, x + w, y + h))


class Node:
    """Just enough of a scene graph: a picture (or label) with anchor, position, scale
    and children in its own bottom-left based coordinates."""

    def __init__(self, img=None, pos=(0, 0), anchor=(0.5, 0.5), scale=(1.0, 1.0), size=None):
        self.img = img
        self.pos = pos
        self.anchor = anchor
        self.scale = scale if isinstance(scale, tuple) else (scale, scale)
        self.size = size or (img.size if img is not None else (0, 0))
        self.children = []

    def add(self, child):
        self.children.append(child)
        return child

    def draw(self, canvas, ox=0.0, oy=0.0, sx=1.0, sy=1.0):
        w, h = self.size
        ax, ay = self.anchor
        # bottom-left of this node in world coordinates
        bx = ox + sx * (self.pos[0] - ax * w * self.scale[0])
        by = oy + sy * (self.pos[1] - ay * h * self.scale[1])
        ksx, ksy = sx * self.scale[0], sy * self.scale[1]
        if self.img is not None:
            im = self.img
            if self.size != im.size:
                im = im.resize(self.size, Image.LANCZOS)
            tw, th = max(1, int(round(w * ksx))), max(1, int(round(h * ksy)))
            if (tw, th) != im.size:
                im = im.resize((tw, th), Image.LANCZOS)
            layer = blank(W, H)
            layer.paste(im, (int(round(bx)), int(round(H - by - th))), im)
            canvas = Image.alpha_composite(canvas, layer)
        for c in self.children:
            canvas = c.draw(canvas, bx, by, ksx, ksy)
        return canvas


def label(text, size, color=(255, 255, 255), outline=(0, 0, 0), outline_w=2, path=ARIAL,
          width=None):
    f = font(path, size)
    lines = [text]
    if width:
        words, lines, cur = text.split(), [], ""
        for wd in words:
            t = (cur + " " + wd).strip()
            if f.getlength(t) > width and cur:
                lines.append(cur)
                cur = wd
            else:
                cur = t
        lines.append(cur)
    asc, desc = f.getmetrics()
    lh = asc + desc
    tw = int(max(f.getlength(ln) for ln in lines)) + 2 * outline_w + 2
    if width:
        tw = max(tw, width)
    img = blank(tw, lh * len(lines) + 2 * outline_w)
    d = ImageDraw.Draw(img)
    for i, ln in enumerate(lines):
        d.text((outline_w, outline_w + i * lh), ln, font=f, fill=color + (255,),
               stroke_width=outline_w, stroke_fill=(outline + (255,)) if outline else None)
    return img


def emoji(ch):
    f = font(EMOJI, 109)
    img = blank(136, 128)
    ImageDraw.Draw(img).text((0, 0), ch, font=f, embedded_color=True)
    return img


def veil(canvas):
    return Image.alpha_composite(canvas, Image.new("RGBA", (W, H), (0, 0, 0, 170)))


def base(bg):
    return Node(pic(bg), (W / 2, H / 2))


def menu(out):
    root = base("res/background.png")
    bar = root.add(Node(pic("res/bar.png"), (W - 40, H - 60), (1.0, 0.5)))
    bar.add(Node(label("1,250", 50), (125, 36)))
    root.add(Node(pic("res/settings.png"), (60, H - 60)))
    root.add(Node(pic("res/batdau.png"), (W / 2, H / 2 - 150)))
    for x, p in ((W / 2 - 75, "res/iconFacebook.png"), (W / 2 + 75, "res/dailyBtn.png"),
                 (W / 2 + 225, "res/rateBtn.png")):
        root.add(Node(pic(p), (x, 170)))
    img = root.draw(blank(W, H))
    img.save(os.path.join(out, "menu.png"))
    return img


def puzzle_scene(word="MANHOLE", letters="MXAHNOLEQPTR", placed=3):
    root = base("res/background_play.png")
    for x, ch in ((W / 4, "\U0001F468"), (3 * W / 4, "\U0001F573")):
        fr = root.add(Node(pic("res/frame_pic.png"), (x, 800)))
        fr.add(Node(emoji(ch), (160, 160), scale=2.2))
    root.add(Node(label("MAN", 50), (W / 4, 610)))
    root.add(Node(pic("res/word_bar.png"), (W / 2, 400)))
    row = root.add(Node(None, (W / 2, 400), size=(600, 150)))
    n, sc = len(word), 0.7
    p = 120 * sc
    for i, ch in enumerate(word):
        slot = row.add(Node(None, (300 - p * n / 2 + p / 2 + p * i, 75), scale=sc, size=(100, 100)))
        if i < placed:
            slot.add(Node(frame("25.png"), (50, 50)))
            slot.add(Node(frame("24.png"), (50, 50)))
            slot.add(Node(frame(ch + ".png"), (50, 50), scale=0.7))
        elif i == placed + 1:
            slot.add(Node(frame(ch + ".png"), (50, 50), scale=0.7))  # a revealed letter
        else:
            slot.add(Node(frame("25.png"), (50, 50)))
    used = set(range(placed))
    for i, ch in enumerate(letters):
        x, y = (50 + 100 * i, 265) if i <= 5 else (50 + 100 * i - 600, 165)
        if letters.index(ch) in used and ch in word[:placed]:
            continue
        b = root.add(Node(frame("18.png"), (x, y), scale=0.6))
        b.add(Node(frame(ch + ".png"), (80, 80)))
    root.add(Node(pic("res/help.png"), (650, 260)))
    badge = root.add(Node(pic("res/bar.png"), (W / 3, H - 60)))
    badge.add(Node(label("LV 12", 50), (90, 36)))
    cb = root.add(Node(pic("res/bar.png"), (2 * W / 3, H - 60)))
    cb.add(Node(label("1,250", 50), (125, 36)))
    root.add(Node(pic("res/settings.png"), (W - 50, H - 60)))
    root.add(Node(pic("res/back.png"), (50, H - 60)))
    root.add(Node(pic("res/askFriend.png"), (55, H - 195)))
    sug = root.add(Node(label("Meaning: a covered opening giving access to a sewer.", 30, width=650),
                        (W / 2, 570), (0.5, 1.0)))
    return root.draw(blank(W, H))


def hint(out):
    img = veil(puzzle_scene())
    panel = Node(pic("res/bg_dialog.png"), (W / 2, H / 2), size=(583, 930))
    rb = panel.add(Node(pic("res/ruybang.png"), (286, 890)))
    rb.add(Node(pic("res/textHint.png"), (306, 90)))
    panel.add(Node(pic("res/x.png"), (533, 820)))
    rows = (("Remove a Letter", "res/hintDel.png", 10, 700), ("Reveal One Letter", "res/hintWord.png", 30, 550),
            ("Reveal 1st photo", "res/hintPic.png", 60, 400), ("Reveal 2nd photo", "res/hintPic.png", 60, 250),
            ("Suggest for answer", "res/hintSug.png", 60, 100))
    for title, icon, price, y in rows:
        row = panel.add(Node(pic("res/itemhelp.png"), (291.5, y)))
        rw, rh = row.size
        row.add(Node(icon and pic(icon), (45, rh / 2)))
        row.add(Node(label(title, 30, outline=(255, 255, 255), outline_w=0), (100, rh / 2), (0, 0.5)))
        buy = row.add(Node(pic("res/frame_btn.png"), (rw - 75, rh / 2), scale=0.7))
        buy.add(Node(pic("res/coin.png"), (70, 52)))
        buy.add(Node(label("%d" % price, 50, color=(0, 0, 0), outline=(0, 0, 0), outline_w=1), (130, 52)))
    img = panel.draw(img)
    img.save(os.path.join(out, "hint.png"))


def levels(out):
    root = base("res/background_play.png")
    root.add(Node(pic("res/stage/header_level.png"), (W / 2, H - 30), (0.5, 1.0)))
    y = H - 200
    items = [("open", 1)] + [("level", n) for n in range(1, 8)]
    for kind, n in items:
        if kind == "open":
            it = Node(pic("res/stage/chapter_open.png"), (W / 2, 0), (0.5, 1.0))
            it.add(Node(label("CHAPTER %d" % n, 40, (0, 0, 0), None, 0, path="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                        (it.size[0] / 2, it.size[1] / 2)))
        else:
            it = Node(pic("res/stage/empty_level.png"), (W / 2, 0), (0.5, 1.0))
            bar = it.add(Node(pic("res/stage/bar_level.png"), (it.size[0] / 2, it.size[1] / 2)))
            bar.add(Node(label("Level %d" % n, 40, (0, 0, 0), None, 0, path="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), (100, 68)))
            if n < 4:
                bar.add(Node(pic("res/stage/restart.png"), (458, 68)))
                bar.add(Node(pic("res/stage/finished.png"), (300, 68)))
            elif n == 4:
                bar.add(Node(pic("res/stage/start.png"), (458, 68)))
        it.pos = (W / 2, y)
        y -= it.size[1]
        if y < 80:
            break
        root.add(it)
    lk = Node(pic("res/stage/chapter_lock.png"), (W / 2, y), (0.5, 1.0))
    lk.add(Node(label("CHAPTER 2", 40, (0, 0, 0), None, 0, path="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), (lk.size[0] / 2, lk.size[1] / 2)))
    root.add(lk)
    root.add(Node(pic("res/back.png"), (W - 62, 1210)))
    root.add(Node(pic("res/stage/home.png"), (62, 1210)))
    root.draw(blank(W, H)).save(os.path.join(out, "levels.png"))


def daily(out, menu_img):
    img = veil(menu_img)
    panel = Node(pic("res/bg_dialog.png"), (W / 2, H / 2), size=(618, 930))
    pw, ph = 618, 930
    rb = panel.add(Node(pic("res/ruybang.png"), (pw / 2, ph)))
    rb.add(Node(pic("res/DailyGift/titleGift.png"), (306, 85)))
    panel.add(Node(label("Don't forget Daily Bonus", 40), (309, 820)))
    day = 2
    for i in range(6):
        today = i == day
        box = panel.add(Node(pic("res/DailyGift/boxtoday.png" if today else "res/DailyGift/boxday.png"),
                             (309 + 170 * (i % 3 - 1), 680 - 250 * (i // 3))))
        box.add(Node(label("%d" % (50 + 30 * i), 40, outline=None, outline_w=0), (75, 45)))
        box.add(Node(pic("res/coin.png"), (75, 105), scale=1.1 if today else 1.0))
        box.add(Node(label("Today" if today else "Day %d" % (i + 1), 30, (0, 0, 0), None, 0), (75, 175)))
        if i < day:
            box.add(Node(pic("res/DailyGift/okSign.png"), (135, 100)))
    d7 = panel.add(Node(pic("res/DailyGift/day7.png"), (309, 230)))
    d7.add(Node(pic("res/DailyGift/day.png"), (80, 78)))
    d7.add(Node(label("Day 7", 30, (0, 0, 0), None, 0), (80, 88)))
    d7.add(Node(pic("res/coin.png"), (264, 68)))
    d7.add(Node(label("230", 40, outline=None, outline_w=0), (345, 68)))
    panel.add(Node(pic("res/DailyGift/btnOk.png"), (309, 90)))
    panel.draw(img).save(os.path.join(out, "daily.png"))


def settings(out, menu_img):
    img = veil(menu_img)
    panel = Node(pic("res/bg_dialog.png"), (W / 2, H / 2), size=(583, 930))
    pw, ph = 583, 930
    rb = panel.add(Node(pic("res/ruybang.png"), (pw / 2, ph)))
    rb.add(Node(pic("res/textSetting.png"), (306, 88)))
    panel.add(Node(pic("res/sound.png"), (pw / 2 - 100, ph - 200)))
    mus = panel.add(Node(pic("res/music.png"), (pw / 2 + 100, ph - 200)))
    mus.add(Node(pic("res/music_off.png"), (60, 60)))
    for t, y in (("Choose Level", ph - 350), ("Invite Friend", ph - 500), ("Gift Code", ph - 800)):
        b = panel.add(Node(pic("res/btn_next.png"), (pw / 2, y)))
        b.add(Node(label(t, 40), (b.size[0] / 2, b.size[1] / 2 + 4)))
    panel.add(Node(pic("res/x.png"), (pw - 50, ph - 50)))
    panel.draw(img).save(os.path.join(out, "settings.png"))


def result(out):
    img = puzzle_scene(placed=7)
    root = Node(pic("res/bg_result.png"), (W / 2, H / 2))
    root.add(Node(pic("res/light.png"), (W / 2, 950)))
    root.add(Node(pic("res/cup.png"), (W / 2, 1000)))
    rb = root.add(Node(pic("res/ruybang.png"), (W / 2, 750)))
    rb.add(Node(pic("res/congratulation.png"), (306, 90)))
    row = root.add(Node(None, (W / 2, 600), size=(600, 150)))
    word, sc = "MANHOLE", 0.7
    n, p = len(word), 84
    for i, ch in enumerate(word):
        slot = row.add(Node(None, (300 - p * n / 2 + p / 2 + p * i, 75), scale=sc, size=(100, 100)))
        slot.add(Node(frame("25.png"), (50, 50)))
        slot.add(Node(frame("24.png"), (50, 50)))
        slot.add(Node(frame(ch + ".png"), (50, 50), scale=0.7))
    root.add(Node(label("+20", 100, outline=None, outline_w=0, path="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), (W / 2 - 75, 450)))
    root.add(Node(pic("res/coin.png"), (W / 2 - 75 + 150, 450), scale=1.8))
    nx = root.add(Node(pic("res/btn_next.png"), (W / 2 - 20, 250), (1, 0.5), scale=(0.7, 1.0)))
    nx.add(Node(label("NEXT", 80), (190, 60)))
    vd = root.add(Node(pic("res/btn_next.png"), (W / 2 + 20, 250), (0, 0.5), scale=(0.7, 1.0)))
    icon = vd.add(Node(pic("res/dialog/video_reward.png"), (100, 55)))
    lb = label("+20", 80)
    lx = icon.size[0] * 0.5 + 100 + 10
    vd.add(Node(lb, (lx, 50), (0, 0.5)))
    vd.add(Node(pic("res/coin.png"), (lb.width + lx + 40, 50)))
    root.draw(img).save(os.path.join(out, "result.png"))


def message(out, menu_img):
    img = veil(menu_img)
    panel = Node(pic("res/trelmo/bg_trelmo.png"), (W / 2, H / 2))
    pw, ph = panel.size
    panel.add(Node(label("Share Game", 60), (pw / 2, ph - 80)))
    panel.add(Node(label("If you love to play game, please Share and get 200 coin!", 40, width=600),
                   (pw / 2, ph - 250)))
    b = panel.add(Node(pic("res/trelmo/framebutton.png"), (pw / 2, 10), scale=1.4))
    b.add(Node(label("Share", 25), (b.size[0] / 2, b.size[1] / 2 + 2)))
    panel.add(Node(pic("res/x.png"), (pw - 20, ph - 10)))
    img = panel.draw(img)
    # gift code variant below, drawn on its own copy
    img2 = veil(menu_img)
    panel = Node(pic("res/trelmo/bg_trelmo.png"), (W / 2, H / 2))
    box = panel.add(Node(pic("res/itemhelp.png"), (pw / 2, ph / 2 + 20), size=(600, 119)))
    box.add(Node(label("Enter code here", 60, outline=None, outline_w=0), (300, 60)))
    panel.add(Node(label("Giftcode is used.", 30, (255, 0, 0), None, 0), (pw / 2, ph / 2 - 80)))
    b = panel.add(Node(pic("res/trelmo/framebutton.png"), (pw / 2, 60)))
    b.add(Node(label("SEND", 30), (b.size[0] / 2, b.size[1] / 2 + 2)))
    panel.add(Node(pic("res/x.png"), (pw - 20, ph - 10)))
    img2 = panel.draw(img2)
    both = Image.new("RGBA", (W, H))
    both.paste(img.crop((0, 320, W, 960)), (0, 0))
    both.paste(img2.crop((0, 320, W, 960)), (0, 640))
    both.save(os.path.join(out, "message.png"))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    m = menu(out)
    puzzle_scene().save(os.path.join(out, "puzzle.png"))
    hint(out)
    levels(out)
    daily(out, m)
    settings(out, m)
    result(out)
    message(out, m)


if __name__ == "__main__":
    main()
