#!/usr/bin/python3
"""Independent check of the placement matrices of script-made cylinders and boxes.

Each input line is a case and the matrix the program made (16 numbers, rows of a row-vector
matrix: points are rows multiplied on the left, the fourth row is the translation):
  CYL ax ay az bx by bz r m0 .. m15   cylinder of radius r from a to b
  BOX mode sx sy sz cx cy cz m0 .. m15   box: mode 0 unit, 1 size s, 2 corner c and size s
For every line the script prints "ok" or "bad <why>"; the closed forms are written out here
without the program's matrix helpers.
"""
import math
import sys

TOL = 1e-4


def dot(u, v):
    return sum(x * y for x, y in zip(u, v))


def cross(u, v):
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]


def norm(u):
    return math.sqrt(dot(u, u))


def near(u, v, tol=TOL):
    return all(abs(x - y) <= tol * max(1.0, abs(y)) for x, y in zip(u, v))


def check_cylinder(a, b, r, m):
    rows = [m[0:3], m[4:7], m[8:11]]
    t = m[12:15]
    d = [bb - aa for aa, bb in zip(a, b)]
    h = norm(d) / 2
    if h <= 2 ** -23:
        ident = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        return "ok" if near(m, ident) else "bad: a degenerate axis should give the unit cylinder"
    # The unit cylinder's axis point y maps to the mid point + y * (b - a) / 2.
    mid = [(aa + bb) / 2 for aa, bb in zip(a, b)]
    if not near(t, mid):
        return "bad: translation %s is not the mid point %s" % (t, mid)
    if not near(rows[1], [x / 2 for x in d]):
        return "bad: the y row %s is not (b - a) / 2" % rows[1]
    # The x and z rows: radius long, square to the axis and to each other, right-handed.
    for i in (0, 2):
        if abs(norm(rows[i]) - r) > TOL * max(1, r):
            return "bad: row %d has length %g, not the radius" % (i, norm(rows[i]))
        if abs(dot(rows[i], d)) > TOL * max(1, r * norm(d)):
            return "bad: row %d is not square to the axis" % i
    if abs(dot(rows[0], rows[2])) > TOL * max(1, r * r):
        return "bad: rows 0 and 2 are not square to each other"
    if dot(cross(rows[0], rows[1]), rows[2]) <= 0:
        return "bad: the frame is mirrored"
    if any(abs(x) > TOL for x in (m[3], m[7], m[11])) or abs(m[15] - 1) > TOL:
        return "bad: not an affine matrix"
    return "ok"


def check_box(mode, s, c, m):
    if mode == 0:
        s, c = [1, 1, 1], [0, 0, 0]
    elif mode == 1:
        c = [0, 0, 0]
    want = [s[0], 0, 0, 0, 0, s[1], 0, 0, 0, 0, s[2], 0, c[0], c[1], c[2], 1]
    return "ok" if near(m, want) else "bad: %s is not %s" % (m, want)


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    values = [float(w) for w in words[1:]]
    if words[0] == "CYL":
        print(check_cylinder(values[0:3], values[3:6], values[6], values[7:23]))
    elif words[0] == "BOX":
        print(check_box(int(values[0]), values[1:4], values[4:7], values[7:23]))
    else:
        print("bad: unknown case " + words[0])
