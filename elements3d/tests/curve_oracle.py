#!/usr/bin/env python3
"""Independent values for the Bezier and spline element tests.

Reads one case per line on standard input and prints one line of numbers per case:
  bezier n P... m t...            -> the Bernstein sum at each t (3 numbers each)
  surface rows cols P... m (u v)... -> point and unit normal of the tensor-product patch (6 each)
  open n k P... m t...            -> the clamped B-spline at u = (n-k+1) min(t, 0.9999999), t < 2^-23 gives P0
  periodic n k P... m t...        -> sum of uniform basis B_k(fmod(n t - i + n, n)) P_i
  loft r (n k P...)*r order m (u v)... -> rows at u lofted by a clamped B-spline at v
P... are n (or rows x cols) points of three numbers. Shares no code with the program: the curves
come from scipy.interpolate.BSpline and from binomial sums written out here.
"""
import sys
from math import comb, fmod

import numpy as np
from scipy.interpolate import BSpline


def bernstein(points, t):
    n = len(points) - 1
    return sum(comb(n, k) * t**k * (1 - t) ** (n - k) * points[k] for k in range(n + 1))


def bernstein_derivative(points, t):
    n = len(points) - 1
    if n == 0:
        return np.zeros(3)
    return n * sum(comb(n - 1, k) * t**k * (1 - t) ** (n - 1 - k) * (points[k + 1] - points[k]) for k in range(n))


def clamped(points, k, t):
    n = len(points)
    if t < 2.0**-23:
        return points[0]
    knots = [0.0] * k + [float(j - k + 1) for j in range(k, n)] + [float(n - k + 1)] * k
    u = (n - k + 1) * min(t, 0.9999999)
    return BSpline(np.array(knots), np.array(points), k - 1)(u)


def periodic(points, k, t):
    n = len(points)
    basis = BSpline.basis_element(np.arange(k + 1, dtype=float), extrapolate=False)
    out = np.zeros(3)
    for i in range(n):
        x = fmod(n * t - i + n, n)
        b = basis(x)
        if not np.isnan(b):
            out += b * points[i]
    return out


def take(tokens, count):
    head, rest = tokens[:count], tokens[count:]
    return head, rest


def points_of(tokens, n):
    flat, rest = take(tokens, 3 * n)
    return [np.array([float(v) for v in flat[3 * i : 3 * i + 3]]) for i in range(n)], rest


def run(line):
    tokens = line.split()
    kind, tokens = tokens[0], tokens[1:]
    out = []
    if kind == "bezier":
        n = int(tokens[0])
        pts, tokens = points_of(tokens[1:], n)
        m = int(tokens[0])
        for t in tokens[1 : 1 + m]:
            out.extend(bernstein(pts, float(t)))
    elif kind == "surface":
        rows, cols = int(tokens[0]), int(tokens[1])
        pts, tokens = points_of(tokens[2:], rows * cols)
        grid = [pts[r * cols : (r + 1) * cols] for r in range(rows)]
        m = int(tokens[0])
        for i in range(m):
            u, v = float(tokens[1 + 2 * i]), float(tokens[2 + 2 * i])
            along = [bernstein(row, v) for row in grid]  # u runs across the rows
            point = bernstein(along, u)
            du = bernstein_derivative(along, u)
            dv = bernstein([bernstein_derivative(row, v) for row in grid], u)
            normal = np.cross(du, dv)
            length = np.linalg.norm(normal)
            if length > 0:
                normal = normal / length
            out.extend(point)
            out.extend(normal)
    elif kind in ("open", "periodic"):
        n, k = int(tokens[0]), int(tokens[1])
        pts, tokens = points_of(tokens[2:], n)
        m = int(tokens[0])
        for t in tokens[1 : 1 + m]:
            out.extend(clamped(pts, k, float(t)) if kind == "open" else periodic(pts, k, float(t)))
    elif kind == "loft":
        r = int(tokens[0])
        tokens = tokens[1:]
        rows = []
        for _ in range(r):
            n, k = int(tokens[0]), int(tokens[1])
            pts, tokens = points_of(tokens[2:], n)
            rows.append((pts, k))
        order, m = int(tokens[0]), int(tokens[1])
        for i in range(m):
            u, v = float(tokens[2 + 2 * i]), float(tokens[3 + 2 * i])
            cross = [clamped(pts, k, u) for pts, k in rows]
            out.extend(clamped(cross, order, v))
    else:
        raise SystemExit("unknown case " + kind)
    return " ".join("%.9g" % float(x) for x in out)


def main():
    for line in sys.stdin:
        if line.strip():
            print(run(line))


if __name__ == "__main__":
    main()
