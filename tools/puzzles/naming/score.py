#!/usr/bin/python3
"""Scores a reader's names for the pictures of the blind sheets against the sheets' key.

The key (written by `tools/contact_sheet.py --all --blind --key KEY`) says which level each
cell number is and which word each of its two pictures stands for. The reader's file has one
line per cell, the cell number, a colon and the two names in the order the pictures stand
(left, right), split by a comma:

    12: fire, man
    13: frying pan, cake slice

Two rates are given. Strictly, a picture is named right only when the reader's name is its
word or the word in the plural ("fish", "fishes"; "a fish" too, as articles are dropped): a
compound that holds the word ("tropical fish", "traffic light") no longer counts by itself.
Judged, a reading that a judge accepts as the same word for the slots also counts: those go in
a synonyms file, one line per word, `snow: snowflake, snowflakes`. The script prints both
rates per chapter and over all as a Markdown table, then the names that hold the word without
being it (the near-misses to judge), then the pictures named wrong.

    /usr/bin/python3 tools/puzzles/naming/score.py KEY NAMES [--synonyms FILE]
"""

import argparse
import re
import sys

LEVELS_PER_CHAPTER = 25
ARTICLES = {"a", "an", "the", "some", "two", "three"}


def words_of(name):
    return [w for w in re.findall(r"[a-z]+", name.lower()) if w not in ARTICLES]


def forms(word):
    word = word.lower()
    out = {word, word + "s", word + "es"}
    if word.endswith("y"):
        out.add(word[:-1] + "ies")
    if word.endswith("f"):
        out.add(word[:-1] + "ves")
    if word == "man":
        out.add("men")
    if word == "mouse":
        out.add("mice")
    if word == "tooth":
        out.add("teeth")
    if word == "foot":
        out.add("feet")
    if word == "goose":
        out.add("geese")
    return out


def read_key(path):
    cells = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cell, level, word1, word2, picture1, picture2, answer = line.split()
            cells[int(cell)] = {"level": int(level), "words": (word1, word2),
                                "pictures": (picture1, picture2), "answer": answer.replace("_", " ")}
    return cells


def read_names(path):
    names = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            match = re.match(r"^(\d+)\s*[:.)]\s*(.*)$", line)
            if not match:
                print("score: %s:%d: not 'CELL: name, name': %r" % (path, number, line), file=sys.stderr)
                continue
            parts = [part.strip() for part in re.split(r"[,|;]", match.group(2))]
            names[int(match.group(1))] = (parts + ["", ""])[:2]
    return names


def read_synonyms(path):
    synonyms = {}
    if not path:
        return synonyms
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if ":" in line:
                word, readings = line.split(":", 1)
                synonyms.setdefault(word.strip().lower(), set()).update(
                    " ".join(words_of(r)) for r in readings.split(",") if r.strip())
    return synonyms


def named_exactly(word, name):
    """The name is the word or its plural, nothing else."""
    return " ".join(words_of(name)) in forms(word)


def holds_word(word, name):
    return bool(set(words_of(name)) & forms(word))


def named_judged(word, name, synonyms):
    return named_exactly(word, name) or " ".join(words_of(name)) in synonyms.get(word.lower(), set())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("key")
    parser.add_argument("names")
    parser.add_argument("--synonyms")
    args = parser.parse_args()
    cells = read_key(args.key)
    names = read_names(args.names)
    synonyms = read_synonyms(args.synonyms)

    per_chapter = {}
    near = []
    wrong = []
    for cell in sorted(cells):
        entry = cells[cell]
        chapter = (entry["level"] - 1) // LEVELS_PER_CHAPTER + 1
        given = names.get(cell, ["", ""])
        strict = [named_exactly(w, n) for w, n in zip(entry["words"], given)]
        judged = [named_judged(w, n, synonyms) for w, n in zip(entry["words"], given)]
        tally = per_chapter.setdefault(chapter, [0, 0, 0, 0, 0])
        tally[0] += 1
        tally[1] += all(strict)
        tally[2] += all(judged)
        tally[3] += sum(strict)
        tally[4] += sum(judged)
        for ok, word, picture, name in zip(strict, entry["words"], entry["pictures"], given):
            if ok:
                continue
            row = (entry["level"], cell, word, picture, name, entry["answer"])
            if named_judged(word, name, synonyms) or holds_word(word, name):
                near.append(row + ("taken" if named_judged(word, name, synonyms) else "not taken",))
            else:
                wrong.append(row)

    print("| chapter | puzzles | both right, strict | rate | both right, judged | rate | pictures strict | pictures judged |")
    print("|---|---|---|---|---|---|---|---|")
    totals = [0, 0, 0, 0, 0]
    for chapter in sorted(per_chapter):
        count, both, both_judged, pictures, pictures_judged = per_chapter[chapter]
        totals = [a + b for a, b in zip(totals, per_chapter[chapter])]
        print("| %d | %d | %d | %.0f %% | %d | %.0f %% | %d of %d | %d of %d |" % (
            chapter, count, both, 100.0 * both / count, both_judged, 100.0 * both_judged / count,
            pictures, 2 * count, pictures_judged, 2 * count))
    count, both, both_judged, pictures, pictures_judged = totals
    count = max(1, count)
    print("| all | %d | %d | %.0f %% | %d | %.0f %% | %d of %d | %d of %d |" % (
        count, both, 100.0 * both / count, both_judged, 100.0 * both_judged / count,
        pictures, 2 * count, pictures_judged, 2 * count))
    print()
    print("Near-misses (not the word itself; 'taken' when synonyms.txt accepts the reading):")
    for level, cell, word, picture, name, answer, verdict in near:
        print("  %3d  cell %3d  %-8s %-20s %-24r %-10s %s" % (level, cell, word, picture, name, verdict, answer))
    print()
    print("Named wrong (level, cell, word, picture, the reader's name, answer):")
    for level, cell, word, picture, name, answer in wrong:
        print("  %3d  cell %3d  %-8s %-20s %-24r %s" % (level, cell, word, picture, name, answer))
    missing = sorted(set(cells) - set(names))
    if missing:
        print("No names for %d cells: %s" % (len(missing), " ".join(map(str, missing))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
