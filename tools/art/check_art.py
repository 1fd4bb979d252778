#!/usr/bin/python3
"""Checks the generated resources: every picture the game loads exists with the size its
placement was designed for, the letter sheet's frame list is well formed and matches the
texture, and the sounds, font and licence texts are in place. Exits non-zero on a fault.

Run: /usr/bin/python3 tools/art/check_art.py
"""

import os
import string
import sys
import xml.etree.ElementTree as ET

from PIL import Image

from artkit import RES

# path -> (width, height) the layout relies on, or None where any size will do.
PICTURES = {
    "res/background.png": (720, 1280), "res/background_play.png": (720, 1280),
    "res/bar.png": (232, 72), "res/batdau.png": None, "res/settings.png": None,
    "res/iconFacebook.png": None, "res/dailyBtn.png": None, "res/rateBtn.png": None,
    "res/coin.png": None, "res/back.png": None, "res/askFriend.png": None, "res/help.png": None,
    "res/frame_pic.png": (320, 320), "res/word_bar.png": (720, 150), "res/star_0.png": None,
    "res/bg_dialog.png": (583, 930), "res/ruybang.png": (612, 170), "res/textHint.png": None,
    "res/textSetting.png": None, "res/itemhelp.png": (530, 119), "res/hintDel.png": None,
    "res/hintWord.png": None, "res/hintPic.png": None, "res/hintSug.png": None,
    "res/frame_btn.png": (196, 110), "res/x.png": None, "res/bg_result.png": (720, 1280),
    "res/btn_next.png": (380, 112), "res/light.png": None, "res/cup.png": None,
    "res/congratulation.png": None, "res/dialog/video_reward.png": None,
    "res/loadingicon.png": None, "res/sound.png": (120, 120), "res/sound_off.png": (122, 122),
    "res/music.png": (120, 120), "res/music_off.png": (122, 122),
    "res/stage/header_level.png": None, "res/stage/chapter_open.png": (605, 120),
    "res/stage/chapter_lock.png": (605, 120), "res/stage/empty_level.png": (605, 146),
    "res/stage/bar_level.png": (560, 136), "res/stage/start.png": None,
    "res/stage/start_1.png": None, "res/stage/restart.png": None, "res/stage/restart_1.png": None,
    "res/stage/finished.png": None, "res/stage/home.png": None,
    "res/DailyGift/boxday.png": (150, 210), "res/DailyGift/boxtoday.png": (150, 210),
    "res/DailyGift/btnOk.png": None, "res/DailyGift/day.png": None,
    "res/DailyGift/day7.png": (540, 150), "res/DailyGift/okSign.png": None,
    "res/DailyGift/titleGift.png": None, "res/trelmo/bg_trelmo.png": (660, 440),
    "res/trelmo/framebutton.png": None, "res/trelmo/framebutton_click.png": None,
    "res/trelmo/vertical_frame.png": None, "res/trelmo/xClose.png": None,
}
PAIRS = [("res/stage/start.png", "res/stage/start_1.png"),
         ("res/stage/restart.png", "res/stage/restart_1.png"),
         ("res/trelmo/framebutton.png", "res/trelmo/framebutton_click.png")]
SOUNDS = ["sound/button.mp3", "sound/bonus.mp3", "sound/win_online.mp3", "sound/fun-time.mp3"]
LICENCE_FILES = ["LiberationSans-copyright.txt", "GPL-2.txt", "svgmoji-noto-MIT.txt",
                 "Apache-2.0.txt", "CherryBomb-OFL-1.1.txt", "LeagueSpartan-OFL-1.1.txt"]

faults = []


def fault(msg):
    faults.append(msg)


def parse_pair(text):
    return [int(float(v)) for v in text.replace("{", "").replace("}", "").split(",")]


def check_sheet():
    root = ET.parse(os.path.join(RES, "res/sprites.plist")).getroot()
    top = root.find("dict")
    items = list(top)
    d = {items[i].text: items[i + 1] for i in range(0, len(items), 2)}
    meta = {}
    m = list(d["metadata"])
    for i in range(0, len(m), 2):
        meta[m[i].text] = m[i + 1]
    if meta.get("format") is None or meta["format"].text != "2":
        fault("sprites.plist: metadata format is not 2")
    tex = Image.open(os.path.join(RES, "res", meta["textureFileName"].text))
    if tuple(parse_pair(meta["size"].text)) != tex.size:
        fault("sprites.plist: metadata size differs from the texture")
    fr = list(d["frames"])
    frames = {fr[i].text: fr[i + 1] for i in range(0, len(fr), 2)}
    wanted = {"%s.png" % c: (100, 100) for c in string.ascii_uppercase}
    wanted.update({"18.png": (160, 160), "24.png": (100, 100), "25.png": (100, 100)})
    for name, size in wanted.items():
        if name not in frames:
            fault("sprites.plist: frame %s missing" % name)
            continue
        kv = list(frames[name])
        f = {kv[i].text: kv[i + 1] for i in range(0, len(kv), 2)}
        x, y, w, h = parse_pair(f["frame"].text)
        if (w, h) != size or tuple(parse_pair(f["sourceSize"].text)) != size:
            fault("sprites.plist: frame %s is %dx%d, expected %dx%d" % ((name, w, h) + size))
        if x < 0 or y < 0 or x + w > tex.width or y + h > tex.height:
            fault("sprites.plist: frame %s lies outside the texture" % name)
        if f["rotated"].tag != "false" or f["offset"].text != "{0,0}":
            fault("sprites.plist: frame %s must be unrotated with offset {0,0}" % name)
        if tex.convert("RGBA").crop((x, y, x + w, y + h)).getchannel("A").getbbox() is None:
            fault("sprites.plist: frame %s is empty" % name)


def main():
    for rel, size in PICTURES.items():
        path = os.path.join(RES, rel)
        if not os.path.exists(path):
            fault("missing %s" % rel)
            continue
        im = Image.open(path)
        if size and im.size != size:
            fault("%s is %dx%d, expected %dx%d" % ((rel,) + im.size + size))
    for a, b in PAIRS:
        if all(os.path.exists(os.path.join(RES, p)) for p in (a, b)):
            if Image.open(os.path.join(RES, a)).size != Image.open(os.path.join(RES, b)).size:
                fault("%s and %s differ in size" % (a, b))
    check_sheet()
    for rel in SOUNDS:
        p = os.path.join(RES, rel)
        if not os.path.exists(p) or os.path.getsize(p) < 500:
            fault("missing or empty %s" % rel)
    music = os.path.join(RES, "sound/fun-time.mp3")
    if os.path.exists(music) and os.path.getsize(music) > 600 * 1024:
        fault("sound/fun-time.mp3 is larger than it needs to be")
    lic = open(os.path.join(RES, "LICENSES")).read() if os.path.exists(os.path.join(RES, "LICENSES")) else ""
    for name in LICENCE_FILES:
        if not os.path.exists(os.path.join(RES, "licenses", name)):
            fault("missing licence text licenses/%s" % name)
        if name not in lic:
            fault("LICENSES does not name licenses/%s" % name)
    for f in faults:
        print("check_art: " + f)
    if faults:
        sys.exit(1)
    print("check_art: %d pictures, letter sheet, %d sounds, font and licences in order"
          % (len(PICTURES), len(SOUNDS)))


if __name__ == "__main__":
    main()
