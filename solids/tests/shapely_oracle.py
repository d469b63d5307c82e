#!/usr/bin/python3
# Areas of 2D booleans computed by shapely, for the planar cutter's oracle test.
# Input, one case a line: op, then the subject's point count and x y pairs, then the clip's.
# Output, one line a case: the area of the result.
import sys

from shapely.geometry import Polygon

OPS = {1: "intersection", 2: "symmetric_difference", 3: "union", 4: "difference"}

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    op = int(words[0])
    pos = 1
    shapes = []
    for _ in range(2):
        n = int(words[pos])
        pos += 1
        pts = [(float(words[pos + 2 * i]), float(words[pos + 2 * i + 1])) for i in range(n)]
        pos += 2 * n
        shapes.append(Polygon(pts))
    a, b = shapes
    print(repr(getattr(a, OPS[op])(b).area))
