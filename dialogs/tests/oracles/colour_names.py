#!/usr/bin/env python3
"""Reference of the colour-by-name list and its pattern selection.

Input (stdin, UTF-8), tab-separated lines: "element depth selected hidden type name" in list
order, depth first (a group's members follow it one level deeper), and "pattern text" lines. The
list offers, once whatever their case (ASCII folding, as the program's comparison), the names of
the selected top-level elements and of everything inside them, leaving out hidden groups with all
they hold, lights (type 12) and 3D dimensions (type 34). Each pattern ('*' any run, '?' one
character) selects the names that fnmatch accepts after ASCII case folding; '[' stands for itself.
Output: "name text" lines, then "selected pattern-number text" lines.
"""
import fnmatch
import sys

FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def fold(text):
    return text.translate(FOLD)


names, patterns = [], []
skip_below = None  # depth of the unselected top element or hidden group being skipped
for raw in sys.stdin.read().split("\n"):
    fields = raw.split("\t")
    if fields[0] == "pattern":
        patterns.append(fields[1])
    elif fields[0] == "element":
        depth, selected, hidden, kind, name = int(fields[1]), fields[2] == "1", fields[3] == "1", int(fields[4]), fields[5]
        if skip_below is not None and depth > skip_below:
            continue
        skip_below = None
        if (depth == 0 and not selected) or hidden:
            skip_below = depth
            continue
        if name and kind not in (12, 34) and all(fold(name) != fold(n) for n in names):
            names.append(name)
for n in names:
    print("name\t" + n)
for number, pattern in enumerate(patterns):
    folded = fold(pattern).replace("[", "[[]")
    for n in names:
        if fnmatch.fnmatchcase(fold(n), folded):
            print("selected\t%d\t%s" % (number, n))
