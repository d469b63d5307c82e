#!/usr/bin/env python3
"""Reference figures of the points report, from shapely and plain trigonometry.

Input (stdin): one point a line, "x y"; a line "--" ends a shape. Output for each shape: "open",
"closed" and "surface" lines with the open and closed perimeter and the enclosed surface, then one
"angle" line a point: the angle in degrees between its neighbours (the previous point of the first
is the last, the next of the last is the first); then "--".
"""
import math
import sys

from shapely.geometry import LineString, Polygon


def report(points):
    n = len(points)
    line = LineString(points)
    print("open", line.length)
    print("closed", Polygon(points).exterior.length if n >= 3 else 2 * line.length)
    print("surface", Polygon(points).area if n >= 3 else 0.0)
    for i, (x, y) in enumerate(points):
        px, py = points[i - 1]
        nx, ny = points[(i + 1) % n]
        ax, ay, bx, by = nx - x, ny - y, px - x, py - y
        if (ax * ax + ay * ay) * (bx * bx + by * by) < 2.0 ** -23:
            print("angle", 0.0)
        else:
            print("angle", math.degrees(math.atan2(abs(ax * by - ay * bx), ax * bx + ay * by)))
    print("--")


shape = []
for text in sys.stdin:
    if text.strip() == "--":
        report(shape)
        shape = []
    elif text.strip():
        shape.append(tuple(float(v) for v in text.split()))
