#!/usr/bin/python3
# Shapely's answers for the scripted element's oracle test. One case a line, as JSON:
#   {"kind": "holed", "rings": [outer, inner...], "triangles": [[p, p, p]...]}
#     -> "area uncovered overlap": the area of outer minus the inner rings, the area of that
#        region the triangles leave uncovered, and the area they cover outside it or twice.
#   {"kind": "offset", "ring": [p...], "d": D}
#     -> the x y pairs of the ring's mitred parallel at D on the left of its way (shapely's order).
import json
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union


def holed(case):
    rings = case["rings"]
    region = Polygon(rings[0], rings[1:])
    triangles = [Polygon(t) for t in case["triangles"] if Polygon(t).area > 1e-12]
    covered = unary_union(triangles)
    overlap = sum(t.area for t in triangles) - covered.area
    outside = covered.difference(region).area
    return "%.9g %.9g %.9g" % (region.area, region.difference(covered).area, overlap + outside)


def offset(case):
    ring = Polygon(case["ring"])
    # The left of a counter-clockwise way is inside.
    sign = -1.0 if ring.exterior.is_ccw else 1.0
    grown = ring.buffer(sign * case["d"], join_style=2, mitre_limit=1000.0)
    return " ".join("%.9g %.9g" % p for p in list(grown.exterior.coords)[:-1])


for text in sys.stdin:
    if text.strip():
        case = json.loads(text)
        print(holed(case) if case["kind"] == "holed" else offset(case))
