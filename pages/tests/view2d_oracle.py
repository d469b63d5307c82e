#!/usr/bin/python3
# An independent oracle for the 2D view's tests, one case a line on standard input, one answer a line.
#
# "T <form> <numbers...>": the matrix of a transform form, written from the forms' descriptions with
# 3x3 matrices (points are row vectors, products apply left to right). Answer: "none", or the six
# numbers m00 m01 m10 m11 tx ty followed by 1 when roty follows the transform, else 0.
#
# "C <closed> <tx> <ty> <n> <x y ...>": the circuit parallel to the points through (tx, ty) with
# mitred corners, computed by shapely (an open line's offset curve, or the closed outline's mitred
# buffer). Answer: the x y pairs of shapely's vertices (the closing repeat left out).
import math
import sys

TINY = 2.0 ** -23


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def chain(*ms):
    out = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    for m in ms:
        out = mul(out, m)
    return out


def T(x, y):
    return [[1, 0, 0], [0, 1, 0], [x, y, 1]]


def R(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, s, 0], [-s, c, 0], [0, 0, 1]]


def S(x, y):
    return [[x, 0, 0], [0, y, 0], [0, 0, 1]]


def direction(p, q):
    dx, dy = q[0] - p[0], q[1] - p[1]
    return 0.0 if dx == 0 and dy == 0 else math.atan2(dy, dx)


def in_frame(centre, middle, frame_angle):
    # The local frame F is a rotation by frame_angle (None: no frame): F^-1 before, F after.
    if frame_angle is None:
        return chain(T(-centre[0], -centre[1]), middle, T(centre[0], centre[1]))
    return chain(T(-centre[0], -centre[1]), R(-frame_angle), middle, R(frame_angle), T(centre[0], centre[1]))


def frame_of(flag, angle):
    return angle if flag else None


def transform(form, v):
    """(matrix, roty follows) or None."""
    if form == "trans_pts":
        n = int(v[0])
        pts = [(v[1 + 3 * i], v[2 + 3 * i], int(v[3 + 3 * i])) for i in range(n)]
        minx, miny, maxx, maxy, selected, roty = v[1 + 3 * n:7 + 3 * n]
        if n == 1:
            if minx > maxx:
                return None
            return T(pts[0][0] - (minx + maxx) / 2, pts[0][1] - (miny + maxy) / 2), False
        if n == 2:
            return T(pts[1][0] - pts[0][0], pts[1][1] - pts[0][1]), False
        if n == 3:
            p1, p2, p3 = pts
            target = p3 if p3[2] >= 0x4000 else p2
            if math.hypot(p3[0] - p2[0], p3[1] - p2[1]) > TINY and selected:
                a = math.atan2(p3[1] - p2[1], p3[0] - p2[0]) - roty
                return chain(T(-p1[0], -p1[1]), R(a), T(target[0], target[1])), True
            return T(target[0] - p1[0], target[1] - p1[1]), False
        if n == 4:
            p1, p2, p3, p4 = pts
            src = p2 if p2[2] >= 0x4000 else p1
            dst = p4 if p4[2] >= 0x4000 else p3
            a = direction(p3, p4) - direction(p1, p2)
            return chain(T(-src[0], -src[1]), R(a), T(dst[0], dst[1])), True
        return None
    if form == "trans_off":
        dx, dy, flag, angle = v
        if dx == 0 and dy == 0:
            return None
        if flag:
            c, s = math.cos(angle), math.sin(angle)
            dx, dy = dx * c - dy * s, dx * s + dy * c
        return T(dx, dy), False
    if form == "rot_pts":
        p1, p2, p3 = (v[0], v[1]), (v[2], v[3]), (v[4], v[5])
        a = direction(p1, p3) - direction(p1, p2)
        return chain(T(-p1[0], -p1[1]), R(a), T(p1[0], p1[1])), True
    if form == "rot_about":
        cx, cy, a = v
        if abs(a) < TINY:
            return None
        return chain(T(-cx, -cy), R(a), T(cx, cy)), True
    if form == "stretch":
        x1, y1, x2, y2, f = v
        if math.hypot(x2 - x1, y2 - y1) < TINY or abs(f) < TINY:
            return None
        d = direction((x1, y1), (x2, y2))
        return chain(T(-x1, -y1), R(-d), S(f, 1), R(d), T(x1, y1)), False
    if form == "scale3":
        x1, y1, x2, y2, x3, y3, flag, angle = v
        u, w = [x2 - x1, y2 - y1], [x3 - x1, y3 - y1]
        if flag:  # into the frame: rotate back by the frame's angle
            c, s = math.cos(-angle), math.sin(-angle)
            u = [u[0] * c - u[1] * s, u[0] * s + u[1] * c]
            w = [w[0] * c - w[1] * s, w[0] * s + w[1] * c]
        f = [1.0 if abs(u[i]) < 0.001 or abs(w[i]) < 0.001 else w[i] / u[i] for i in range(2)]
        return in_frame((x1, y1), S(f[0], f[1]), frame_of(flag, angle)), False
    if form == "scale_about":
        cx, cy, sx, sy, flag, angle = v
        if sx == 0 and sy == 0:
            return None
        sx = sx if abs(sx) >= TINY else 1
        sy = sy if abs(sy) >= TINY else 1
        return in_frame((cx, cy), S(sx, sy), frame_of(flag, angle)), False
    if form == "resize2":
        x1, y1, x2, y2, new, prop = v
        c = math.hypot(x2 - x1, y2 - y1)
        if c < TINY or new < TINY or abs(new - c) < TINY:
            return None
        k = new / c
        if prop:
            return chain(T(-x1, -y1), S(k, k), T(x1, y1)), False
        d = direction((x1, y1), (x2, y2))
        return chain(T(-x1, -y1), R(-d), S(k, 1), R(d), T(x1, y1)), False
    if form == "resize3":
        x1, y1, x2, y2, x3, y3 = v
        d = direction((x1, y1), (x2, y2))
        b = (x2 - x1) * math.cos(d) + (y2 - y1) * math.sin(d)
        f3 = (x3 - x1) * math.cos(d) + (y3 - y1) * math.sin(d)
        if b < TINY or f3 < TINY or abs(b - f3) < TINY:
            return None
        return chain(T(-x1, -y1), R(-d), S(f3 / b, 1), R(d), T(x1, y1)), False
    if form == "resize_ext":
        cx, cy, w, h, nw, nh, flag, angle = v
        side = lambda x: x if x >= TINY else 1.0
        return in_frame((cx, cy), S(side(nw) / side(w), side(nh) / side(h)), frame_of(flag, angle)), False
    if form == "mirror2":
        x1, y1, x2, y2 = v
        d = direction((x1, y1), (x2, y2))
        return chain(T(-x2, -y2), R(-d), S(-1, 1), R(d), T(x1, y1)), False
    if form == "mirror_axes":
        cx, cy, ax, ay, flag, angle = v
        return in_frame((cx, cy), S(-1 if ax else 1, -1 if ay else 1), frame_of(flag, angle)), False
    if form == "mirror_lr":
        r, x0, y0 = v
        return chain(R(-r), T(-x0, -y0), S(-1, 1), T(x0, y0), R(r)), False
    if form == "rot_key":
        key, factor, cx, cy = v
        s = factor * 0.17453294
        a = {0x25: -s, 0x28: -s, 0x27: s, 0x26: s}.get(int(key))
        if a is None:
            return None
        return chain(T(-cx, -cy), R(a), T(cx, cy)), True
    if form == "scale_key":
        key, factor, cx, cy = v
        d = factor * 0.1 + 1
        f = 1 / d if int(key) == 111 else d
        return chain(T(-cx, -cy), S(f, f), T(cx, cy)), True
    if form == "grip":
        # The box is scaled about the corner opposite the dragged edges (y upwards: bit 8 drags
        # the top, bit 4 the bottom); a dragged corner scales both axes alike.
        code, minx, miny, maxx, maxy, ax, ay, bx, by = v
        code = int(code)
        dragx, dragy = bool(code & 3), bool(code & 12)
        nw, nh = abs(bx - ax), abs(by - ay)
        if (dragx and nw <= TINY) or (dragy and nh <= TINY):
            return None
        fx = nw / (maxx - minx) if dragx and maxx - minx > TINY else 1.0
        fy = nh / (maxy - miny) if dragy and maxy - miny > TINY else 1.0
        if dragx and dragy:
            fx = fy = fx if abs(fx - 1) > abs(fy - 1) else fy
        fixx = maxx if code & 1 else minx
        fixy = miny if code & 8 else maxy
        return chain(T(-fixx, -fixy), S(fx, fy), T(fixx, fixy)), True
    raise ValueError("unknown form " + form)


def circuit(closed, t, pts):
    from shapely.geometry import LineString, Polygon

    a, b = pts[0], pts[1]
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy)
    # Signed distance of T from the first segment's line: positive on its left.
    dist = (dx * (t[1] - a[1]) - dy * (t[0] - a[0])) / length
    if closed:
        poly = Polygon(pts)
        # shapely buffers outwards for a positive distance; the left of a counter-clockwise outline
        # is its inside.
        outward = -dist if poly.exterior.is_ccw else dist
        ring = poly.buffer(outward, join_style=2, mitre_limit=1000.0).exterior
        coords = list(ring.coords)[:-1]
    else:
        side = "left" if dist > 0 else "right"
        coords = list(LineString(pts).parallel_offset(abs(dist), side, join_style=2, mitre_limit=1000.0).coords)
    return coords


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "T":
        result = transform(words[1], [float(w) for w in words[2:]])
        if result is None:
            print("none")
        else:
            m, follows = result
            print(" ".join(repr(float(x)) for x in (m[0][0], m[0][1], m[1][0], m[1][1], m[2][0], m[2][1]))
                  + (" 1" if follows else " 0"))
    elif words[0] == "C":
        closed = int(words[1])
        t = (float(words[2]), float(words[3]))
        n = int(words[4])
        pts = [(float(words[5 + 2 * i]), float(words[6 + 2 * i])) for i in range(n)]
        print(" ".join("%r %r" % (x, y) for x, y in circuit(closed, t, pts)))
    sys.stdout.flush()
