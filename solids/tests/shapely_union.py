#!/usr/bin/python3
# Area of the union of polygons computed by shapely, for the symbol cut's oracle test.
# Input, one polygon a line: its point count, then x y pairs. Output: the union's area.
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union

shapes = []
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    n = int(words[0])
    shapes.append(Polygon([(float(words[1 + 2 * i]), float(words[2 + 2 * i])) for i in range(n)]))
print(repr(unary_union(shapes).area))
