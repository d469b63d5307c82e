#!/usr/bin/python3
"""Independent check of the module geo's polygon answers with shapely (python3-shapely).

Reads the JSON list of cases that geo_oracle_cases.lua writes on standard input and prints one
line per case: "KIND INDEX MEASURE", the measure being
  clip, miter, round, outline, simplify: the area of the symmetric difference between the
      module's result and shapely's, relative to shapely's area (simplify: also "+N" when N result contours are
      not simple rings);
  area: the relative difference between the module's signed area / 1e14 and shapely's signed
      area, then the number of points off the boundary whose inside answer differs.
A missing library ends the script with an error, which fails the test.
"""
import json
import sys

from shapely.geometry import LinearRing, LineString, Point, Polygon
from shapely.ops import polygonize, unary_union


def even_odd(rings):
    """The region an even-odd fill of the rings covers: the exclusive or of their polygons."""
    region = Polygon()
    for ring in rings:
        if len(ring) >= 3:
            region = region.symmetric_difference(Polygon(ring).buffer(0) if not Polygon(ring).is_valid else Polygon(ring))
    return region


def crossings_odd(ring, x, y):
    """Plain ray casting, independent of both libraries."""
    inside = False
    n = len(ring)
    for i in range(n):
        (x1, y1), (x2, y2) = ring[i - 1], ring[i]
        if (y1 > y) != (y2 > y):
            if x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
    return inside


def even_odd_of_crossing_ring(ring):
    """Faces of the ring's own arrangement whose inner point an even-odd ray test keeps."""
    lines = unary_union(LineString(ring + [ring[0]]))
    kept = []
    for face in polygonize(lines):
        p = face.representative_point()
        if crossings_odd(ring, p.x, p.y):
            kept.append(face)
    return unary_union(kept) if kept else Polygon()


def relative(ours, expected):
    scale = max(expected.area, 1e-12)
    return ours.symmetric_difference(expected).area / scale


def signed_area(ring):
    a = Polygon(ring).area
    return a if LinearRing(ring).is_ccw else -a


def main():
    cases = json.load(sys.stdin)
    for index, case in enumerate(cases):
        kind = case["kind"]
        if kind == "clip":
            a, b = even_odd(case["a"]), even_odd(case["b"])
            expected = {"*": a.intersection, "+": a.union, "-": a.difference, "x": a.symmetric_difference}[case["op"]](b)
            print(kind, index, relative(even_odd(case["result"]), expected))
        elif kind in ("miter", "round"):
            a = even_odd(case["a"])
            if kind == "miter":
                expected = a.buffer(case["delta"], join_style=2, mitre_limit=3.0)
            else:
                expected = a.buffer(case["delta"], join_style=1, resolution=256)
            print(kind, index, relative(even_odd(case["result"]), expected))
        elif kind == "outline":
            # One closed outline and its parallel at delta (left of travel is inward: buffer by
            # delta for a counter-clockwise ring), mitred without a limit.
            ring = Polygon(case["ring"])
            grow = case["delta"] if LinearRing(case["ring"]).is_ccw else -case["delta"]
            expected = ring.buffer(grow, join_style=2, mitre_limit=1e6)
            result = case["result"]
            if not result or len(result) < 3:
                print(kind, index, 1e9)
            else:
                print(kind, index, relative(Polygon(result), expected))
        elif kind == "simplify":
            expected = even_odd_of_crossing_ring(case["ring"])
            rings = case["result"]
            not_simple = sum(1 for r in rings if len(r) < 3 or not LinearRing(r).is_simple)
            print(kind, index, relative(even_odd(rings), expected) + not_simple)
        elif kind == "area":
            ring = case["ring"]
            exact = signed_area(ring)
            area_error = abs(case["area"] / 1e14 - exact) / abs(exact)
            polygon = Polygon(ring)
            wrong = 0
            for (x, y), inside in zip(case["points"], case["inside"]):
                p = Point(x, y)
                if polygon.exterior.distance(p) > 1e-4 and polygon.contains(p) != inside:
                    wrong += 1
            print(kind, index, area_error + wrong)
        else:
            sys.exit("unknown case " + kind)


main()
