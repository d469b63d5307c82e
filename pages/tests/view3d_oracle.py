#!/usr/bin/python3
# An independent oracle for the 3D view's transform tests: one JSON case a line on standard input,
# one answer a line: "none", or the 16 numbers of the matrix (row vectors, translation in 12..14)
# followed by 1 when roty follows the transform, else 0.
#
# A case: {"form": name, "pts": [[x, y, z, flags], ...], "elements": [[16 numbers], ...] (the
# selected unit boxes' placements), "frame": [9 numbers of the frame rotation, rows] or null,
# "roty": the first selected element's roty, "vals": the values typed in the form or the key's}.
# Written from the forms' descriptions with plain 4x4 lists; products apply left to right.
import json
import math
import sys

TINY = 2.0 ** -23
F_PI = 3.1415927410125732      # 3.1415927 in single precision
F_DEG = 0.0055555556900799274  # 0.0055555557 in single precision
KEY_STEP = 0.17453294


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def chain(*ms):
    out = ident()
    for m in ms:
        out = mul(out, m)
    return out


def ident():
    return [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]


def T(v):
    m = ident()
    m[3][0], m[3][1], m[3][2] = v[0], v[1], v[2]
    return m


def S(x, y, z):
    m = ident()
    m[0][0], m[1][1], m[2][2] = x, y, z
    return m


def lin(r):
    """A 3x3 linear part (row-vector form) as a 4x4 matrix."""
    m = ident()
    for i in range(3):
        for j in range(3):
            m[i][j] = r[i][j]
    return m


def transpose3(r):
    return [[r[j][i] for j in range(3)] for i in range(3)]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def scale(a, s):
    return [x * s for x in a]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def length(a):
    return math.sqrt(dot(a, a))


def unit(a):
    n = length(a)
    return [x / n for x in a]


def differ(a, b):
    return any(abs(a[i] - b[i]) > TINY for i in range(3))


def axis_rotation(axis, angle):
    """Counter-clockwise turn about a unit axis for row vectors: the transpose of the column form
    c I + (1 - c) a a^T + s [a]x."""
    a = unit(axis)
    c, s = math.cos(angle), math.sin(angle)
    k = [[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]]
    col = [[c * (i == j) + (1 - c) * a[i] * a[j] + s * k[i][j] for j in range(3)] for i in range(3)]
    return lin(transpose3(col))


def RX(a):
    return axis_rotation([1, 0, 0], a)


def RY(a):
    return axis_rotation([0, 1, 0], a)


def RZ(a):
    return axis_rotation([0, 0, 1], a)


def turn_onto(u, v):
    u, v = unit(u), unit(v)
    axis = cross(u, v)
    if length(axis) < 1e-12:
        return None
    return axis_rotation(axis, math.atan2(length(axis), dot(u, v)))


def along(d, k):
    d = unit(d)
    return lin([[(i == j) + (k - 1) * d[i] * d[j] for j in range(3)] for i in range(3)])


def pivot(c, middle, frame=None):
    if frame is None:
        return chain(T(scale(c, -1)), middle, T(c))
    return chain(T(scale(c, -1)), lin(transpose3(frame)), middle, lin(frame), T(c))


def apply(m, p):
    return [sum(p[k] * m[k][j] for k in range(3)) + m[3][j] for j in range(3)]


def newell(ps):
    n = [0.0, 0.0, 0.0]
    for i in range(len(ps)):
        a, b = ps[i], ps[(i + 1) % len(ps)]
        n[0] += (a[1] - b[1]) * (a[2] + b[2])
        n[1] += (a[2] - b[2]) * (a[0] + b[0])
        n[2] += (a[0] - b[0]) * (a[1] + b[1])
    return n


def frame_axes(a, b):
    """Columns unit(a), unit((a x b) x a), unit(a x b)."""
    if length(a) <= TINY or length(cross(a, b)) <= TINY:
        return None
    c0, c2 = unit(a), unit(cross(a, b))
    c1 = unit(cross(cross(a, b), a))
    return lin([[c0[i], c1[i], c2[i]] for i in range(3)])


def box_of(elements, frame):
    lo, hi = [1e300] * 3, [-1e300] * 3
    inv = None if frame is None else lin(transpose3(frame))
    for e in elements:
        m = [e[4 * r:4 * r + 4] for r in range(4)]
        if inv is not None:
            m = mul(m, inv)
        for corner in range(8):
            p = apply(m, [corner & 1, (corner >> 1) & 1, (corner >> 2) & 1])
            lo = [min(lo[i], p[i]) for i in range(3)]
            hi = [max(hi[i], p[i]) for i in range(3)]
    return lo, hi


def is_target(p):
    return (int(p[3]) & 0xC000) != 0


def transform(c):
    form, pts, vals = c["form"], c.get("pts", []), c.get("vals", [])
    frame = c.get("frame")
    if frame is not None:
        frame = [frame[0:3], frame[3:6], frame[6:9]]
    n = len(pts)
    P = [p[:3] for p in pts]
    elements = c.get("elements", [])
    lo, hi = box_of(elements, frame) if elements else (None, None)
    centre = None if lo is None else [(lo[i] + hi[i]) / 2 for i in range(3)]

    if form == "translate":
        if n == 0:
            if all(v == 0 for v in vals):
                return None
            t = T(vals)
            return (t if frame is None else chain(lin(transpose3(frame)), t, lin(frame))), False
        if n == 1:
            return (T(sub(P[0], centre)), False) if centre else None
        if n == 2:
            return T(sub(P[1], P[0])), False
        if n == 3:
            target = P[2] if is_target(pts[2]) else P[1]
            move = T(sub(target, P[0]))
            dx, dz = P[2][0] - P[1][0], P[2][2] - P[1][2]
            if c.get("roty") is None or math.hypot(dx, dz) <= TINY:
                return move, False
            return chain(pivot(P[0], RY(math.atan2(-dz, dx) - c["roty"])), move), True
        if n == 4:
            nrm = unit(newell(P[:3]))
            q = sub(P[3], scale(nrm, dot(nrm, sub(P[3], P[0]))))
            u, v = sub(P[1], P[0]), sub(q, P[2])
            if not differ(u, v) or length(u) <= TINY or length(v) <= TINY:
                return None
            piv = P[1] if is_target(pts[1]) else P[0]
            target = P[3] if is_target(pts[3]) else P[2]
            return chain(T(scale(piv, -1)), turn_onto(u, v), T(target)), True
        if n == 6:
            a = frame_axes(sub(P[1], P[0]), sub(P[2], P[1]))
            b = frame_axes(sub(P[4], P[3]), sub(P[5], P[4]))
            if a is None or b is None:
                return None
            bt = lin(transpose3([row[:3] for row in b[:3]]))
            return chain(T(scale(P[0], -1)), a, bt, T(P[3])), True
        return None

    if form == "rotate":
        if n <= 1:
            angle, ticks = vals[0], vals[1:4]
            if abs(angle) < TINY or not any(ticks):
                return None
            a = angle * F_PI * F_DEG
            r = [RX, RY, RZ][ticks.index(1)](a)
            return pivot(P[0] if n == 1 else centre, r, frame), True
        if n == 2:
            angle = vals[0]
            d = sub(P[0], P[1])
            if abs(angle) < TINY or length(d) < TINY:
                return None
            return pivot(P[1], axis_rotation(d, angle * F_PI * F_DEG)), True
        if n == 3:
            u, v = sub(P[1], P[0]), sub(P[2], P[0])
            if not differ(u, v) or length(u) <= TINY or length(v) <= TINY:
                return None
            return pivot(P[0], turn_onto(u, v)), True
        if n in (4, 5):
            d = sub(P[-1], P[-2])
            nrm = newell(P[:3])
            if length(d) <= TINY or length(nrm) <= TINY:
                return None
            d, nrm = unit(d), unit(nrm)
            if dot(add(nrm, d), add(nrm, d)) < 1:
                nrm = scale(nrm, -1)
            return pivot(P[2], turn_onto(nrm, d)), True
        return None

    if form == "scale":
        if n <= 1:
            if all(v == 0 for v in vals):
                return None
            f = [1.0 if abs(v) < TINY else v for v in vals]
            return pivot(P[0] if n == 1 else centre, S(*f), frame), False
        if n == 2:
            k = vals[0]
            if not differ(P[0], P[1]) or abs(k) < TINY:
                return None
            return pivot(P[0], along(sub(P[1], P[0]), k)), False
        if n == 3:
            if not (differ(P[0], P[1]) and differ(P[1], P[2]) and differ(P[0], P[2])):
                return None
            d1, d2 = sub(P[1], P[0]), sub(P[2], P[0])
            f = [d2[i] / d1[i] if d1[i] > TINY else 1.0 for i in range(3)]
            return pivot(P[0], S(*f)), False
        return None

    if form == "resize":
        if n <= 1:
            old = [hi[i] - lo[i] for i in range(3)]
            if all(v == 0 for v in vals):
                return None
            f = [vals[i] / old[i] if abs(vals[i]) >= TINY and abs(old[i]) >= TINY else 1.0 for i in range(3)]
            return pivot(P[0] if n == 1 else centre, S(*f), frame), False
        if n == 2:
            size, proportional = vals
            L = length(sub(P[1], P[0]))
            if L < TINY or abs(size) < TINY:
                return None
            k = size / L
            return pivot(P[0], S(k, k, k) if proportional else along(sub(P[1], P[0]), k)), False
        if n == 3:
            d = sub(P[1], P[0])
            if length(d) < TINY:
                return None
            d = unit(d)
            cc, e = dot(sub(P[1], P[0]), d), dot(sub(P[2], P[0]), d)
            if abs(cc) < TINY or abs(e) < TINY:
                return None
            return pivot(P[0], along(d, e / cc)), False
        return None

    if form == "mirror":
        if n <= 1:
            if not any(vals):
                return None
            axis = vals.index(1)
            return pivot(P[0] if n == 1 else centre, S(*[-1 if i == axis else 1 for i in range(3)]), frame), False
        if n == 2:
            if not differ(P[0], P[1]):
                return None
            d = unit(sub(P[1], P[0]))
            reflect = lin([[(i == j) - 2 * d[i] * d[j] for j in range(3)] for i in range(3)])
            return pivot(scale(add(P[0], P[1]), 0.5), reflect), False
        return None

    if form == "leftright":
        r = c["roty"]
        first = elements[0]
        m = mul([first[4 * k:4 * k + 4] for k in range(4)], RY(-r))
        lo, hi = [1e300] * 3, [-1e300] * 3
        for corner in range(8):
            p = apply(m, [corner & 1, (corner >> 1) & 1, (corner >> 2) & 1])
            lo = [min(lo[i], p[i]) for i in range(3)]
            hi = [max(hi[i], p[i]) for i in range(3)]
        cc = [(lo[i] + hi[i]) / 2 for i in range(3)]
        return chain(RY(-r), T(scale(cc, -1)), S(-1, 1, 1), T(cc), RY(r)), False

    if form == "rotkey":
        key, factor, exchange = vals[0], vals[1], vals[2]
        cursor = vals[3:6]
        s = KEY_STEP * factor
        table = {0x25: ([-s, 0, 0], [-s, 0, 0]), 0x27: ([s, 0, 0], [s, 0, 0]),
                 0x26: ([0, s, 0], [0, 0, -s]), 0x28: ([0, -s, 0], [0, 0, s]),
                 0x21: ([0, 0, -s], [0, s, 0]), 0x22: ([0, 0, s], [0, -s, 0])}
        if key not in table:
            return None
        a, b, cz = table[key][1 if exchange else 0]
        middle = ident()
        if a:
            middle = mul(middle, RY(a))
        if b:
            middle = mul(middle, RX(b))
        if cz:
            middle = mul(middle, RZ(cz))
        return pivot(cursor, middle, frame), True

    if form == "scalekey":
        divide, factor = vals[0], vals[1]
        f = 1 + 0.1 * factor
        if divide:
            f = 1 / f
        return pivot(vals[2:5], S(f, f, f)), True

    if form == "nudge":
        return T(vals), True

    raise ValueError("unknown form " + form)


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        result = transform(json.loads(line))
        if result is None:
            print("none")
        else:
            m, follows = result
            print(" ".join(repr(float(m[r][k])) for r in range(4) for k in range(4)), 1 if follows else 0)


if __name__ == "__main__":
    main()
