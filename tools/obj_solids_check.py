#!/usr/bin/python3
"""Checks every object of a Wavefront OBJ file as a solid or a surface, reading only the OBJ text.

Each object is a group ("g NAME"); the first word of its name (in any case) says what it must be:
  closed  a closed 2-manifold: after welding the vertices within 1e-3, every edge of two faces
          run in opposite directions, positive signed volume
  floor   closed but for its floor: boundary edges only at the object's lowest height, positive volume
  open    consistently wound: no edge run twice the same way, none of more than two faces
  parts   touching parts of its own: only the faces' winding is checked
  pieces  apart pieces (faces meeting at a vertex make one): each piece that has no boundary edge
          closed 2-manifold with a positive volume, every other one wound one way
and every face of every object is wound counter-clockwise seen from the side its normals point to,
with no face of zero area.
An expected group written NAME=VOLUME must also enclose that volume (within 0.5 %).
  obj_solids_check.py FILE.obj [EXPECTED_GROUPS...]
Prints one line per object and exits 1 when one fails or an expected group is missing.
"""
import math
import sys


def read(path):
    groups, order = {}, []
    v, vn = [], []
    current = None
    for line in open(path, encoding="latin-1"):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "v":
            v.append(tuple(float(x) for x in parts[1:4]))
        elif parts[0] == "vn":
            vn.append(tuple(float(x) for x in parts[1:4]))
        elif parts[0] == "g":
            current = line[2:].strip()
            if current not in groups:
                groups[current] = []
                order.append(current)
        elif parts[0] == "f":
            corners = []
            for c in parts[1:]:
                fields = c.split("/")
                vi = int(fields[0])
                ni = int(fields[2]) if len(fields) > 2 and fields[2] else 0
                corners.append((vi - 1 if vi > 0 else len(v) + vi, (ni - 1 if ni > 0 else len(vn) + ni) if ni else None))
            groups.setdefault(current, [])
            if current not in order:
                order.append(current)
            groups[current].append(corners)
    return v, vn, groups, order


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def welded_vertices(v, used, weld=1e-3):
    """For each vertex index of `used`, the first of them within `weld` of it (cells of that size,
    the 27 around searched)."""
    cells, welded = {}, {}
    for i in used:
        p = v[i]
        key = tuple(int(math.floor(x / weld)) for x in p)
        found = None
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for dz in (-1, 0, 1):
                    for j in cells.get((key[0] + dx, key[1] + dy, key[2] + dz), []):
                        if dot(sub(v[j], p), sub(v[j], p)) <= weld * weld:
                            found = j
        if found is None:
            cells.setdefault(key, []).append(i)
            found = i
        welded[i] = found
    return welded


def pieces(faces, welded):
    """The faces split into pieces: faces that share a (welded) vertex are one piece."""
    root = {}

    def find(i):
        root.setdefault(i, i)
        while root[i] != i:
            root[i] = root[root[i]]
            i = root[i]
        return i

    for f in faces:
        first = find(welded[f[0][0]])
        for vi, _ in f[1:]:
            other = find(welded[vi])
            if other != first:
                root[other] = first
    split = {}
    for f in faces:
        split.setdefault(find(welded[f[0][0]]), []).append(f)
    return list(split.values())


def boundary_edges(faces, welded):
    """The directed edges of the faces (welded) that no face runs the other way."""
    edges = set()
    for f in faces:
        loop = [welded[vi] for vi, _ in f]
        edges.update((loop[k], loop[(k + 1) % len(loop)]) for k in range(len(loop)) if loop[k] != loop[(k + 1) % len(loop)])
    return [e for e in edges if (e[1], e[0]) not in edges]


def check(name, faces, v, vn, weld=1e-3, volumes=None):
    """True when the object is what its name says; its signed volume goes into volumes[name]."""
    used = sorted({c[0] for f in faces for c in f})
    welded = welded_vertices(v, used, weld)
    kind = name.split()[0].lower() if name else "open"
    if kind == "pieces":
        # The volume: the closed pieces' together.
        good, closed, total = True, 0, 0.0
        split = pieces(faces, welded)
        for k, piece in enumerate(split):
            shut = not boundary_edges(piece, welded)
            closed += shut
            measured = {}
            good = check(f"{'closed' if shut else 'open'} piece {k + 1} of {name}", piece, v, vn, weld, measured) and good
            total += sum(measured.values()) if shut else 0.0
        print(f"{name}: {len(split)} pieces, {closed} of them closed: {'ok' if good else 'WRONG'}")
        if volumes is not None:
            volumes[name.lower()] = total
        return good
    against = zero = 0
    volume = 0.0
    edges = {}
    for f in faces:
        loop = []
        for vi, _ in f:
            w = welded[vi]
            if not loop or loop[-1] != w:
                loop.append(w)
        while len(loop) > 1 and loop[0] == loop[-1]:
            loop.pop()
        n = [0.0, 0.0, 0.0]
        for k in range(len(f)):
            a, b = v[f[k][0]], v[f[(k + 1) % len(f)][0]]
            n[0] += (a[1] - b[1]) * (a[2] + b[2])
            n[1] += (a[2] - b[2]) * (a[0] + b[0])
            n[2] += (a[0] - b[0]) * (a[1] + b[1])
        if len(loop) < 3 or math.sqrt(dot(n, n)) < 1e-9:
            zero += 1
            continue
        given = [0.0, 0.0, 0.0]
        for _, ni in f:
            if ni is not None:
                given = [given[k] + vn[ni][k] for k in range(3)]
        if dot(given, given) > 0 and dot(n, given) <= 0:
            against += 1
        for k in range(len(loop)):
            e = (loop[k], loop[(k + 1) % len(loop)])
            edges[e] = edges.get(e, 0) + 1
        o = v[loop[0]]
        for k in range(1, len(loop) - 1):
            volume += dot(o, cross(v[loop[k]], v[loop[k + 1]])) / 6
    same_way = sum(1 for c in edges.values() if c > 1)
    non_manifold = sum(1 for (a, b), c in edges.items() if a < b and c + edges.get((b, a), 0) > 2)
    boundary = [e for e, c in edges.items() if (e[1], e[0]) not in edges]
    lowest = min(v[i][1] for i in used) if used else 0.0
    boundary_top = max([v[i][1] for e in boundary for i in e], default=lowest)
    problems = []
    if against:
        problems.append(f"{against} faces against their normals")
    if zero:
        problems.append(f"{zero} faces of zero area")
    if kind != "parts":
        if same_way:
            problems.append(f"{same_way} edges run twice the same way")
        if non_manifold:
            problems.append(f"{non_manifold} edges of more than two faces")
    if kind == "closed" and boundary:
        problems.append(f"{len(boundary)} boundary edges")
    if kind == "floor" and boundary_top > lowest + weld:
        problems.append(f"boundary edges up to height {boundary_top:g} above the floor at {lowest:g}")
    if kind in ("closed", "floor") and not volume > 0:
        problems.append(f"volume {volume:g}")
    verdict = "ok" if not problems else "WRONG: " + "; ".join(problems)
    print(f"{name}: {len(faces)} faces, {len(boundary)} boundary edges, volume {volume:.6g}: {verdict}")
    if volumes is not None:
        volumes[name.lower()] = volume
    return not problems


def main():
    v, vn, groups, order = read(sys.argv[1])
    good = True
    volumes = {}
    for name in order:
        good = check(name, groups[name], v, vn, volumes=volumes) and good
    for expected in sys.argv[2:]:
        name, _, want = expected.partition("=")
        if name.lower() not in volumes:
            print(f"{name}: not in the file")
            good = False
        elif want and abs(volumes[name.lower()] - float(want)) > 0.005 * abs(float(want)):
            print(f"{name}: volume {volumes[name.lower()]:.6g}, where {want} was expected")
            good = False
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
