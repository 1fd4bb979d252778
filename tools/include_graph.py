#!/usr/bin/python3
"""Prints which folders of game/ include which (with the number of include lines), then the
folders in an order where every arrow points down, or the cycle that prevents one.
With `--units FOLDER` (say `--units play`) it does the same for the units of one folder, a unit
being a header and its source file together."""
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s*"game/([^/"]+)/')


def folder_of(path):
    parts = path.relative_to(ROOT / "game").parts
    return parts[0] if len(parts) > 1 else "(top)"


def scan(paths, node_of, include):
    """Counts the include lines from each file's node to the node the line names."""
    edges = collections.Counter()
    nodes = set()
    for path in paths:
        if path.suffix not in (".h", ".cpp"):
            continue
        source = node_of(path)
        nodes.add(source)
        for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
            m = include.match(line)
            if m and m.group(1) != source:
                edges[(source, m.group(1))] += 1
                nodes.add(m.group(1))
    return edges, nodes


def unit_graph(folder):
    """Edges between the units (X.h with X.cpp) of game/FOLDER."""
    include = re.compile(r'^\s*#\s*include\s*"game/' + re.escape(folder) + r'/([^/"]+)\.h"')
    return scan(sorted((ROOT / "game" / folder).glob("*")), lambda path: path.stem, include)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--units":
        return report(*unit_graph(sys.argv[2]))
    return report(*scan(sorted((ROOT / "game").rglob("*")), folder_of, INCLUDE))


def report(edges, folders):
    for (a, b), n in sorted(edges.items()):
        print(f"{a:>8} -> {b:<8} {n:3d}")

    # Kahn's order: a folder is printed once every folder that includes it has been.
    incoming = {f: 0 for f in folders}
    for (_, b) in edges:
        incoming[b] += 1
    order, ready = [], sorted(f for f, n in incoming.items() if n == 0)
    while ready:
        f = ready.pop(0)
        order.append(f)
        for (a, b) in sorted(edges):
            if a == f:
                incoming[b] -= 1
                if incoming[b] == 0:
                    ready.append(b)
    if len(order) < len(folders):
        print("cycle among: " + ", ".join(sorted(f for f in folders if f not in order)))
        return 1
    print("no cycle; top to bottom: " + " -> ".join(order))
    return 0


if __name__ == "__main__":
    sys.exit(main())
