#!/usr/bin/python3
# Mitred offsets of outlines by shapely, for the kitchen tool's offset test.
# Input, one case a line: "open" or "closed", the distance u (left of the walking direction is
# positive), the point count, then x z pairs. Output, one line a case: the offset points as x z
# pairs (an open line in walking order; a closed one as the ring shapely gives, without its
# repeated last point).
import sys

from shapely.geometry import LineString, Polygon

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    kind, u, n = words[0], float(words[1]), int(words[2])
    pts = [(float(words[3 + 2 * i]), float(words[4 + 2 * i])) for i in range(n)]
    if kind == "open":
        side = "left" if u > 0 else "right"
        out = LineString(pts).parallel_offset(abs(u), side, join_style=2, mitre_limit=1e6)
        coords = list(out.coords)
        # Walking order: the first point is the one nearer the outline's start.
        d0 = (coords[0][0] - pts[0][0]) ** 2 + (coords[0][1] - pts[0][1]) ** 2
        d1 = (coords[-1][0] - pts[0][0]) ** 2 + (coords[-1][1] - pts[0][1]) ** 2
        if d1 < d0:
            coords.reverse()
    else:
        ring = Polygon(pts)
        # Left of a counter-clockwise ring is inside.
        ccw = ring.exterior.is_ccw
        grow = -u if ccw else u
        coords = list(ring.buffer(grow, join_style=2, mitre_limit=1e6).exterior.coords)[:-1]
    print(" ".join("%.6f %.6f" % c for c in coords))
