# Independent covered outline parts: for every polygon and polyline, in drawing order, the part of
# its area (polygon) or line (polyline) under the union of later polygons whose box overlaps its
# own, measured with shapely. Input on stdin: cases separated by lines "=", elements one a line:
# "P" or "L", then contours separated by "|", each "x,y x,y ...". Output: "area length" per case.
import sys

from shapely.geometry import LineString, MultiLineString, Polygon
from shapely.ops import unary_union


def contours(text):
    return [[tuple(map(float, p.split(","))) for p in c.split()] for c in text.split("|")]


def element(line):
    kind, rest = line[0], line[1:].strip()
    cs = contours(rest)
    pts = [p for c in cs for p in c]
    box = (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts))
    if kind == "P":
        shape = Polygon(cs[0], cs[1:])
    else:
        shape = MultiLineString(cs) if len(cs) > 1 else LineString(cs[0])
    return kind, shape, box


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def measure(elements):
    area = length = 0.0
    for i, (kind, shape, box) in enumerate(elements):
        later = [s for k, s, b in elements[i + 1:] if k == "P" and overlap(box, b)]
        if not later:
            continue
        covered = shape.intersection(unary_union(later))
        if kind == "P":
            area += covered.area
        else:
            length += covered.length
    return area, length


cases = sys.stdin.read().split("=\n")
for case in cases:
    lines = [l for l in case.splitlines() if l.strip()]
    if not lines:
        continue
    area, length = measure([element(l) for l in lines])
    print("%.9g %.9g" % (area, length))
