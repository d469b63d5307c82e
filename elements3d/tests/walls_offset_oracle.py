#!/usr/bin/python3
# The inner wall line computed by shapely, for the walls element's oracle test.
# Input, one case a line: "open" or "closed", the thickness T, then the x z pairs of the wall line.
# Output, one line a case: the x z pairs of the mitred parallel line on the right of the direction
# of travel at distance T (open lines: square ends; closed lines: the ring's parallel), in
# shapely's own order (the test compares the point sets).
import sys

from shapely.geometry import LineString, Polygon


def offset_open(points, t):
    line = LineString(points)
    if hasattr(line, "offset_curve"):  # shapely 2: negative distances lie on the right
        return list(line.offset_curve(-t, join_style=2, mitre_limit=1000.0).coords)
    return list(line.parallel_offset(t, "right", join_style=2, mitre_limit=1000.0).coords)


def offset_closed(points, t):
    ring = Polygon(points)
    # For a counter-clockwise ring the right side is outside.
    sign = 1.0 if ring.exterior.is_ccw else -1.0
    grown = ring.buffer(sign * t, join_style=2, mitre_limit=1000.0)
    return list(grown.exterior.coords)[:-1]


for text in sys.stdin:
    words = text.split()
    if not words:
        continue
    t = float(words[1])
    values = [float(w) for w in words[2:]]
    points = list(zip(values[0::2], values[1::2]))
    out = offset_closed(points, t) if words[0] == "closed" else offset_open(points, t)
    print(" ".join("%.9g %.9g" % p for p in out))
