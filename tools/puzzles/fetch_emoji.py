#!/usr/bin/python3
"""Fetches the colour emoji artwork the puzzle pictures are drawn from, as SVG.

The artwork comes from the npm package @svgmoji/noto (the Noto emoji drawings as one SVG sprite
whose symbols are named by code point, "1F525" for the fire, "2600" for the sun). This tool asks
npm for the package, checks the tarball against the integrity the registry gives, and writes
one standalone SVG for each emoji that tools/puzzles/pictures.txt uses into
tools/puzzles/emoji/, with the package's licence beside them. Its output is committed, so
neither generate.py nor the build needs the network; run it again only when pictures.txt asks
for an emoji that tools/puzzles/emoji/ does not hold yet:

    /usr/bin/python3 tools/puzzles/fetch_emoji.py            # fetch and write
    /usr/bin/python3 tools/puzzles/fetch_emoji.py --missing  # only list what is not there yet
"""

import argparse
import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
EMOJI_DIR = os.path.join(HERE, "emoji")
PACKAGE = "@svgmoji/noto"
VERSION = "3.2.0"
SVG_NS = "http://www.w3.org/2000/svg"


def symbol_id(emoji, known):
    """The sprite's name for `emoji`: its code points in upper-case hex joined by "-", with or
    without the variation selector FE0F (the sprite spells some one way, some the other), or
    None when the sprite has no drawing of it."""
    points = ["%04X" % ord(c) for c in emoji]
    for candidate in ("-".join(points), "-".join(p for p in points if p != "FE0F")):
        if candidate in known:
            return candidate
    return None


def wanted_emoji(pictures_path):
    """Every emoji that a line of pictures.txt draws, in file order, without repeats."""
    found = []
    with open(pictures_path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split('"', 1)[0].split()
            for part in line[1:]:
                if not part.startswith("@") and part not in found:
                    found.append(part)
    return found


def local_name(emoji):
    """The file an emoji is kept in under tools/puzzles/emoji/ (its code points without FE0F)."""
    return "-".join("%04X" % ord(c) for c in emoji if ord(c) != 0xFE0F) + ".svg"


def npm(*args):
    return subprocess.run(["npm", *args], check=True, capture_output=True, text=True).stdout


def fetch_tarball(folder):
    """Downloads the package with `npm pack` and checks it against the registry's sha512."""
    spec = "%s@%s" % (PACKAGE, VERSION)
    integrity = json.loads(npm("view", spec, "dist.integrity", "--json"))
    if not isinstance(integrity, str) or not integrity.startswith("sha512-"):
        raise SystemExit("fetch_emoji: the registry gives no sha512 integrity for %s" % spec)
    name = npm("pack", spec, "--pack-destination", folder, "--silent").strip().splitlines()[-1]
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        digest = base64.b64encode(hashlib.sha512(f.read()).digest()).decode()
    if "sha512-" + digest != integrity:
        raise SystemExit("fetch_emoji: %s does not match the registry's integrity" % name)
    return path


def read_package(tarball):
    """The sprite's text and the licence text from the package tarball."""
    with tarfile.open(tarball, "r:gz") as tar:
        sprite = tar.extractfile("package/sprites/all.svg").read().decode("utf-8")
        licence = tar.extractfile("package/LICENSE").read().decode("utf-8")
    return sprite, licence


def split_sprite(sprite):
    """{symbol id: standalone SVG text} for every symbol of the sprite."""
    ET.register_namespace("", SVG_NS)
    ET.register_namespace("xlink", "http://www.w3.org/1999/xlink")
    root = ET.fromstring(sprite)
    symbols = {}
    for child in root:
        if child.tag != "{%s}svg" % SVG_NS or "id" not in child.attrib:
            continue
        symbol_name = child.attrib.pop("id")
        child.set("width", "128")
        child.set("height", "128")
        symbols[symbol_name] = ET.tostring(child, encoding="unicode")
    return symbols


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--missing", action="store_true", help="list the emoji not fetched yet")
    args = parser.parse_args()
    wanted = wanted_emoji(os.path.join(HERE, "pictures.txt"))
    missing = [e for e in wanted if not os.path.exists(os.path.join(EMOJI_DIR, local_name(e)))]
    if args.missing:
        for emoji in missing:
            print("%s %s" % (local_name(emoji), emoji))
        return 1 if missing else 0

    with tempfile.TemporaryDirectory() as folder:
        sprite, licence = read_package(fetch_tarball(folder))
    symbols = split_sprite(sprite)
    os.makedirs(EMOJI_DIR, exist_ok=True)
    keep = {"LICENSE", "README.md"}
    absent = []
    for emoji in wanted:
        name = symbol_id(emoji, symbols)
        if name is None:
            absent.append(emoji)
            continue
        keep.add(local_name(emoji))
        text = symbols[name]
        # Gradient ids are unique inside the sprite; alone in a file they need no prefix.
        text = re.sub(r"\s+xmlns:ns\d+=\"[^\"]*\"", "", text)
        with open(os.path.join(EMOJI_DIR, local_name(emoji)), "w", encoding="utf-8") as f:
            f.write(text + "\n")
    with open(os.path.join(EMOJI_DIR, "LICENSE"), "w", encoding="utf-8") as f:
        f.write(licence)
    for name in sorted(os.listdir(EMOJI_DIR)):
        if name not in keep:
            os.remove(os.path.join(EMOJI_DIR, name))
    print("fetch_emoji: %d emoji written from %s@%s" % (len(keep) - 2, PACKAGE, VERSION))
    if absent:
        print("fetch_emoji: the sprite has no drawing of %s; draw them in tools/puzzles/drawings/"
              % " ".join(absent), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
