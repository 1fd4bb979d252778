#!/usr/bin/python3
"""Builds the game's puzzles: Resources/level/chap1.txt .. chap15.txt and Resources/figures/*.png.

Reads the picture words (pictures.txt) and the hidden words (answers.txt) beside this script,
checks them, orders the puzzles from easy to hard, gives each puzzle its twelve letter buttons
and draws every picture that a puzzle uses. The output is the same on every run: the letters
of level n are drawn from a small random generator seeded with n, and pictures are written only
when their bytes change. Run it with Debian's Python (it needs python3-pil and librsvg2-bin;
the emoji artwork is in tools/puzzles/emoji/, fetched once by fetch_emoji.py):

    /usr/bin/python3 tools/puzzles/generate.py          # write the files
    /usr/bin/python3 tools/puzzles/generate.py --check  # only validate the word lists
"""

import argparse
import io
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

CHAPTERS = 15
LEVELS_PER_CHAPTER = 25
LAST_CHAPTER_LEVELS = 17
TOTAL_LEVELS = LEVELS_PER_CHAPTER * (CHAPTERS - 1) + LAST_CHAPTER_LEVELS
BUTTONS = 12
MAX_LETTERS = 12
MAX_MEANING = 90
# A player who meets the same picture again and again stops looking at it.
MAX_PICTURE_USES = 8

# Filler letters, weighted roughly by how often they occur in English words, so that the extra
# buttons look like letters the answer might need. J, Q, X and Z would give themselves away.
FILLER_WEIGHTS = {
    "E": 12, "T": 9, "A": 8, "O": 8, "I": 7, "N": 7, "S": 6, "R": 6, "H": 5, "L": 4,
    "D": 4, "C": 3, "U": 3, "M": 3, "W": 2, "F": 2, "G": 2, "Y": 2, "P": 2, "B": 2,
    "K": 1, "V": 1,
}
# No letter shows on more than this many buttons because of fillers.
MAX_COPIES = 2

# The ways emoji_art.py can arrange two emoji into one scene; kept here so that --check
# needs no Pillow.
ARRANGEMENTS = ("side", "inset")
WORD_RE = re.compile(r"^[a-z]+$")
VARIANT_RE = re.compile(r"^[a-z][a-z0-9]*$")
ANSWER_RE = re.compile(r"^[A-Z]+( [A-Z]+)?$")


class ContentError(Exception):
    pass


class Random32:
    """A small, fixed random generator (mulberry32), so that the letter order never depends on
    the Python version that runs this script."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next_u32(self):
        self.state = (self.state + 0x6D2B79F5) & 0xFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 15)) * (z | 1)) & 0xFFFFFFFF
        z ^= (z + (((z ^ (z >> 7)) * (z | 61)) & 0xFFFFFFFF)) & 0xFFFFFFFF
        return (z ^ (z >> 14)) & 0xFFFFFFFF

    def below(self, n):
        """A whole number in [0, n), without modulo bias."""
        limit = (1 << 32) - ((1 << 32) % n)
        while True:
            value = self.next_u32()
            if value < limit:
                return value % n


def read_pictures(path):
    """The picture list: {picture id: picture} and {word: [picture ids in file order]}.

    A line is `word[:variant] emoji... [@option...] ["LABEL"]`. A word that comes back in many
    puzzles has several pictures (variants) that all read as that word; the picture of
    `fish:tropical` is written to figures/fish_tropical.png. Options: `@side` and `@inset`
    arrange two emoji as one scene instead of on a diagonal (see emoji_art.py),
    `@draw=NAME` draws tools/puzzles/drawings/NAME.svg with no emoji, and
    `@shows=WORD,...` names what else the picture plainly shows, so that it never stands in a
    puzzle whose whole answer it would give away."""
    pictures = {}
    variants = {}
    drawn_seen = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            where = "%s:%d" % (os.path.basename(path), number)
            label = None
            if '"' in line:
                line, quoted = line.split('"', 1)
                label = quoted.rstrip('"').strip()
            parts = line.split()
            key, rest = parts[0], parts[1:]
            word, _, variant = key.partition(":")
            if not WORD_RE.match(word) or "_" in word or (variant and not VARIANT_RE.match(variant)):
                raise ContentError("%s: picture %r is not word[:variant] in lower-case a-z" % (where, key))
            if key in pictures:
                raise ContentError("%s: picture %r listed twice" % (where, key))
            emoji = [part for part in rest if not part.startswith("@")]
            options = {}
            for part in rest:
                if part.startswith("@"):
                    name, _, value = part[1:].partition("=")
                    if name not in ARRANGEMENTS and name not in ("draw", "shows"):
                        raise ContentError("%s: unknown option %r" % (where, part))
                    options[name] = value
            drawing = options.get("draw")
            if drawing is not None:
                if emoji or not drawing:
                    raise ContentError("%s: %r draws a picture by name and takes no emoji" % (where, key))
            elif not 1 <= len(emoji) <= 3:
                raise ContentError("%s: %r needs one to three emoji" % (where, key))
            arrangement = [name for name in options if name in ARRANGEMENTS]
            if len(arrangement) > 1 or (arrangement and len(emoji) != 2):
                raise ContentError("%s: an arrangement places exactly two emoji" % where)
            arrangement = arrangement[0] if arrangement else None
            look = (drawing, " ".join(emoji), arrangement, label)
            if look in drawn_seen:
                raise ContentError("%s: %r draws the same picture as %r" % (where, key, drawn_seen[look]))
            drawn_seen[look] = key
            shows = {name.upper() for name in options.get("shows", "").split(",") if name}
            pictures[key] = {"word": word, "file": key.replace(":", "_") + ".png", "emoji": emoji,
                             "label": label, "arrangement": arrangement, "drawing": drawing,
                             "shows": shows}
            variants.setdefault(word, []).append(key)
    return pictures, variants


def read_answers(path, variants):
    puzzles = []
    tier = None
    seen = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            where = "%s:%d" % (os.path.basename(path), number)
            if not text or text.startswith("#"):
                continue
            if text.startswith("=="):
                tier = int(text[2:].split()[0])
                continue
            if tier is None:
                raise ContentError("%s: puzzle before the first '==' section" % where)
            fields = [field.strip() for field in text.split("|")]
            if len(fields) != 3:
                raise ContentError("%s: expected 'ANSWER | word word | meaning'" % where)
            answer, words, meaning = fields
            # A picture word may name its variant ("bag:paper") where only that one fits.
            keys = words.split()
            if len(keys) != 2:
                raise ContentError("%s: %s needs exactly two picture words" % (where, answer))
            words = [key.partition(":")[0] for key in keys]
            pins = [key if ":" in key else None for key in keys]
            for word, key in zip(words, keys):
                if word not in variants or (":" in key and key not in variants[word]):
                    raise ContentError("%s: picture %r is not in pictures.txt" % (where, key))
            if not ANSWER_RE.match(answer):
                raise ContentError("%s: answer %r is not upper-case A-Z with at most one space" % (where, answer))
            letters = answer.replace(" ", "")
            if letters != (words[0] + words[1]).upper():
                raise ContentError("%s: %s is not spelled by %s + %s" % (where, answer, words[0], words[1]))
            if " " in answer and answer != (words[0] + " " + words[1]).upper():
                raise ContentError("%s: the space in %s must fall between the two words" % (where, answer))
            if len(letters) > MAX_LETTERS:
                raise ContentError("%s: %s has more than %d letters" % (where, answer, MAX_LETTERS))
            if letters in seen:
                raise ContentError("%s: %s already used at line %d" % (where, answer, seen[letters]))
            seen[letters] = number
            if not meaning or len(meaning) >= MAX_MEANING:
                raise ContentError("%s: the meaning of %s must be 1 to %d characters" % (where, answer, MAX_MEANING - 1))
            if letters in re.sub(r"[^A-Z]", "", meaning.upper()):
                raise ContentError("%s: the meaning of %s gives the answer away" % (where, answer))
            # The meaning is a paid hint; naming a picture would make the caption hints pointless.
            said = set(re.findall(r"[a-z]+", meaning.lower()))
            for word in words:
                if said & {word, word + "s", word + "es"}:
                    raise ContentError("%s: the meaning of %s names the picture %r" % (where, answer, word))
            puzzles.append({"tier": tier, "answer": answer, "letters": letters,
                            "words": words, "pins": pins, "meaning": meaning})
    if len(puzzles) != TOTAL_LEVELS:
        raise ContentError("%d puzzles listed; the game has %d levels" % (len(puzzles), TOTAL_LEVELS))
    return puzzles


def order_puzzles(puzzles):
    """Easy to hard: by section, then shorter answers first. Among answers of one section and
    length the file's order holds, except that a puzzle sharing a picture word with the level
    just before it waits for the next one that does not, so that the same word seldom comes
    twice in a row."""
    ordered = []
    ranked = sorted(puzzles, key=lambda p: (p["tier"], len(p["letters"])))
    start = 0
    while start < len(ranked):
        end = start
        rank = (ranked[start]["tier"], len(ranked[start]["letters"]))
        while end < len(ranked) and (ranked[end]["tier"], len(ranked[end]["letters"])) == rank:
            end += 1
        waiting = ranked[start:end]
        while waiting:
            before = set(ordered[-1]["words"]) if ordered else set()
            pick = next((p for p in waiting if not before & set(p["words"])), waiting[0])
            waiting.remove(pick)
            ordered.append(pick)
        start = end
    return ordered


def spells_in_order(buttons, word):
    return word in "".join(buttons)


def candidate_letters(puzzle, level):
    """The twelve button letters of a level: the answer's letters plus plausible fillers,
    shuffled so that neither the answer nor a picture word reads off the buttons."""
    rng = Random32(level * 2654435761)
    letters = list(puzzle["letters"])
    counts = {}
    for letter in letters:
        counts[letter] = counts.get(letter, 0) + 1
    pool = sorted(FILLER_WEIGHTS)
    total_weight = sum(FILLER_WEIGHTS.values())
    while len(letters) < BUTTONS:
        pick = rng.below(total_weight)
        for letter in pool:
            pick -= FILLER_WEIGHTS[letter]
            if pick < 0:
                break
        if counts.get(letter, 0) >= MAX_COPIES:
            continue
        counts[letter] = counts.get(letter, 0) + 1
        letters.append(letter)
    hidden = [puzzle["letters"]] + [word.upper() for word in puzzle["words"] if len(word) >= 3]
    for _ in range(1000):
        for i in range(len(letters) - 1, 0, -1):
            j = rng.below(i + 1)
            letters[i], letters[j] = letters[j], letters[i]
        if not any(spells_in_order(letters, word) for word in hidden):
            return letters
    raise ContentError("level %d: no letter order hides %s" % (level, puzzle["answer"]))


def chapter_of(level):
    return (level - 1) // LEVELS_PER_CHAPTER + 1


def assign_pictures(ordered, pictures, variants):
    """Gives each slot of each puzzle (in level order) one picture of its word: the variant
    named in answers.txt, or else the one used least so far, skipping those the level before
    or after shows and those that would give the answer away."""
    uses = {}
    for puzzle in ordered:
        for pin in puzzle["pins"]:
            if pin:
                uses[pin] = uses.get(pin, 0) + 1
    last_used = {}
    previous = set()
    for index, puzzle in enumerate(ordered):
        following = set(ordered[index + 1]["pins"]) if index + 1 < len(ordered) else set()
        chosen = []
        for word, pin in zip(puzzle["words"], puzzle["pins"]):
            if pin:
                key = pin
            else:
                fitting = [k for k in variants[word] if puzzle["letters"] not in pictures[k]["shows"]]
                fresh = [k for k in fitting if k not in previous and k not in following]
                order = variants[word].index
                key = min(fresh or fitting or variants[word],
                          key=lambda k: (uses.get(k, 0), last_used.get(k, -1), order(k)))
                uses[key] = uses.get(key, 0) + 1
            last_used[key] = index
            chosen.append(key)
        puzzle["pictures"] = chosen
        previous = set(chosen)


def check_pictures(ordered, pictures):
    """The rules the assignment must meet; a breach is a content error to mend in the lists."""
    uses = {}
    for index, puzzle in enumerate(ordered):
        level = index + 1
        for key in puzzle["pictures"]:
            uses[key] = uses.get(key, 0) + 1
            if puzzle["letters"] in pictures[key]["shows"]:
                raise ContentError("level %d: the picture %s shows the whole answer %s"
                                   % (level, pictures[key]["file"], puzzle["answer"]))
        if index > 0:
            shared = set(puzzle["pictures"]) & set(ordered[index - 1]["pictures"])
            if shared:
                raise ContentError("levels %d and %d both show %s" % (
                    level - 1, level, ", ".join(sorted(pictures[k]["file"] for k in shared))))
    for key, count in sorted(uses.items()):
        if count > MAX_PICTURE_USES:
            raise ContentError("%s is in %d puzzles; at most %d may show one picture"
                               % (pictures[key]["file"], count, MAX_PICTURE_USES))
    return uses


def build_chapters(ordered, pictures):
    chapters = {c: [] for c in range(1, CHAPTERS + 1)}
    for index, puzzle in enumerate(ordered):
        level = index + 1
        key1, key2 = puzzle["pictures"]
        chapters[chapter_of(level)].append([
            pictures[key1]["file"],
            pictures[key2]["file"],
            puzzle["answer"],
            candidate_letters(puzzle, level),
            puzzle["words"][0].upper(),
            puzzle["words"][1].upper(),
            puzzle["meaning"],
        ])
    return chapters


def meaning_lines(text, font, width):
    """How many lines `text` wraps to at `width` pixels, breaking between words."""
    lines, current = 1, ""
    for word in text.split():
        candidate = (current + " " + word).strip()
        if current and font.getlength(candidate) > width:
            lines, current = lines + 1, word
        else:
            current = candidate
    return lines


def check_meaning_fits(puzzles, resources):
    """The puzzle screen shows the meaning in a 30 px label wrapped at 650 px, with room for
    two lines above the answer row."""
    font_path = os.path.join(resources, "fonts", "arial.ttf")
    if not os.path.exists(font_path):
        # The game may take its label font from the system (Liberation Sans, same metrics).
        font_path = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
    if not os.path.exists(font_path):
        print("generate: %s missing, meaning widths not checked" % font_path, file=sys.stderr)
        return
    from PIL import ImageFont
    font = ImageFont.truetype(font_path, 30)
    for puzzle in puzzles:
        if meaning_lines(puzzle["meaning"], font, 650) > 2:
            raise ContentError("the meaning of %s takes more than two lines on screen" % puzzle["answer"])


def chapter_text(elements):
    lines = [json.dumps(element, ensure_ascii=False) for element in elements]
    return "[\n" + ",\n".join(lines) + "\n]\n"


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="validate the word lists only")
    parser.add_argument("--resources", default=os.path.join(ROOT, "Resources"))
    args = parser.parse_args()

    try:
        pictures, variants = read_pictures(os.path.join(HERE, "pictures.txt"))
        puzzles = read_answers(os.path.join(HERE, "answers.txt"), variants)
        ordered = order_puzzles(puzzles)
        assign_pictures(ordered, pictures, variants)
        check_pictures(ordered, pictures)
        chapters = build_chapters(ordered, pictures)
        if not args.check:
            check_meaning_fits(puzzles, args.resources)
    except ContentError as error:
        print("generate: %s" % error, file=sys.stderr)
        return 1
    if args.check:
        print("generate: %d puzzles, %d pictures of %d words: fine" % (len(puzzles), len(pictures), len(variants)))
        return 0

    level_dir = os.path.join(args.resources, "level")
    figure_dir = os.path.join(args.resources, "figures")
    os.makedirs(level_dir, exist_ok=True)
    os.makedirs(figure_dir, exist_ok=True)
    changed = 0
    for number, elements in chapters.items():
        path = os.path.join(level_dir, "chap%d.txt" % number)
        changed += write_if_changed(path, chapter_text(elements).encode("utf-8"))

    from emoji_art import render_picture, SUFFIX  # needs Pillow; --check works without it

    used = sorted({key for p in ordered for key in p["pictures"]})
    keep = set()
    for key in used:
        picture = pictures[key]
        buffer = io.BytesIO()
        render_picture(picture["emoji"], picture["label"], arrangement=picture["arrangement"],
                       drawing=picture["drawing"]).save(buffer, format="PNG", optimize=True)
        # The chapter files name "fire.png"; the engine finds "fire@3x.png" in its place and
        # draws it at a third of its pixel size.
        stem, ext = os.path.splitext(picture["file"])
        name = stem + SUFFIX + ext
        keep.add(name)
        changed += write_if_changed(os.path.join(figure_dir, name), buffer.getvalue())
    # Pictures no puzzle uses any more would only bloat the game.
    for name in sorted(os.listdir(figure_dir)):
        if name.endswith(".png") and name not in keep:
            os.remove(os.path.join(figure_dir, name))
            changed += 1
    print("generate: %d puzzles, %d pictures, %d files changed" % (len(puzzles), len(used), changed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
