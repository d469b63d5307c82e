#!/usr/bin/python3
"""DXF fixtures of the DXF import tests, written by ezdxf, and ezdxf's reading of them.

  dxf_fixtures.py FOLDER   writes the fixtures into FOLDER and prints, for each, the line
      "file NAME" followed by one line per entity as ezdxf reads it back (INSERTs exploded through
      virtual_entities, nested ones too):
      "entity KIND x y z x y z ..." with KIND LINE, POLYLINE, CLOSED, MESH, POLYFACE or 3DFACE
      (a 3DFACE's fourth corner left out when it repeats the third).
"""
import math
import os
import re
import sys

import ezdxf


def lines(doc, n, y=0.0):
    msp = doc.modelspace()
    for i in range(n):
        msp.add_line((i, y, 0.5 * i), (i + 0.25, y + 1, 0.5 * i + 2))


def polylines(doc):
    msp = doc.modelspace()
    msp.add_polyline3d([(0, 0, 0), (4, 0, 1), (4, 3, 2), (0, 3, 3)])
    msp.add_polyline3d([(10, 0, 0), (14, 0, 0), (14, 3, 0), (10, 3, 1)], close=True)
    msp.add_polyline3d([(20, 0, 0), (21, 2, 3)])


def long_polyline(doc, n):
    doc.modelspace().add_polyline3d([(i, math.sin(i), 0.1 * i) for i in range(n)])


def meshes(doc):
    msp = doc.modelspace()
    mesh = msp.add_polymesh(size=(3, 4))
    for m in range(3):
        for n in range(4):
            mesh.set_mesh_vertex((m, n), (n * 2.0, m * 3.0, (m + n) * 0.5))
    face = msp.add_polyface()
    face.append_face([(0, 0, 5), (1, 0, 5), (1, 1, 5)])
    face.append_face([(0, 0, 5), (1, 1, 5), (0, 1, 5)])


def faces(doc):
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (2, 0, 0), (2, 2, 1)])
    msp.add_3dface([(5, 0, 0), (7, 0, 0), (7, 3, 0), (5, 3, 2)])


def inserts(doc, angle, inner_angle=30):
    inner = doc.blocks.new(name="Inner")
    inner.add_line((0, 0, 0), (1, 0, 0))
    inner.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 1)])
    outer = doc.blocks.new(name="OUTER")
    outer.add_blockref("Inner", (2, 0, 0), dxfattribs={"rotation": inner_angle, "xscale": 2, "yscale": 0.5, "zscale": 3})
    outer.add_line((0, 0, 0), (0, 0, 1))
    msp = doc.modelspace()
    msp.add_blockref("OUTER", (10, 5, 1), dxfattribs={"rotation": angle, "xscale": 1.5, "yscale": 1.5, "zscale": 1})
    msp.add_blockref("inner", (-3, -3, 0))
    msp.add_line((20, 0, 0), (21, 0, 0))


FIXTURES = {
    "lines2": ("R12", lambda d: lines(d, 2)),
    "lines200": ("R2000", lambda d: lines(d, 200)),
    "polylines12": ("R12", polylines),
    "polylines2000": ("R2000", polylines),
    "poly254": ("R12", lambda d: long_polyline(d, 254)),
    "poly255": ("R12", lambda d: long_polyline(d, 255)),
    "poly400": ("R2000", lambda d: long_polyline(d, 400)),
    "meshes": ("R2000", meshes),
    "meshes12": ("R12", meshes),
    "faces": ("R12", faces),
    "inserts": ("R2000", lambda d: inserts(d, 40)),
    "inserts12": ("R12", lambda d: inserts(d, 40)),
}


def points_of(e):
    kind = e.dxftype()
    if kind == "LINE":
        return "LINE", [e.dxf.start, e.dxf.end]
    if kind == "3DFACE":
        corners = [e.dxf.get(f"vtx{i}") for i in range(4)]
        if corners[3] == corners[2]:
            corners = corners[:3]
        return "3DFACE", corners
    if kind == "POLYLINE":
        pts = list(e.points())
        if e.is_poly_face_mesh:
            return "POLYFACE", pts
        if e.is_polygon_mesh:
            return "MESH", pts
        return ("CLOSED" if e.is_closed else "POLYLINE"), pts
    return kind, []


def walk(entities, out):
    for e in entities:
        if e.dxftype() == "INSERT":
            walk(e.virtual_entities(), out)
        else:
            out.append(points_of(e))


def report(path):
    doc = ezdxf.readfile(path)
    out = []
    walk(doc.modelspace(), out)
    for kind, pts in out:
        print("entity", kind, *("%.4f" % (float(c) + 0.0) for p in pts for c in p))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (version, build) in FIXTURES.items():
        doc = ezdxf.new(version)
        build(doc)
        path = os.path.join(folder, name + ".dxf")
        doc.saveas(path)
        print("file", name)
        report(path)
    # The same drawing turned clockwise: $ANGDIR 1 with the angles of the INSERTs negated reads as
    # the counter-clockwise drawing (ezdxf itself leaves $ANGDIR to the user interface).
    doc = ezdxf.new("R12")
    inserts(doc, -40, -30)
    doc.header["$ANGDIR"] = 1
    doc.saveas(os.path.join(folder, "angdir.dxf"))
    print("file angdir")
    report(os.path.join(folder, "inserts12.dxf"))
    # Comments anywhere, CR LF ends and no HEADER section, from the text of "faces".
    with open(os.path.join(folder, "faces.dxf"), newline="") as f:
        text = f.read().replace("\r\n", "\n")
    pairs = text.split("\n")
    commented = []
    for i in range(0, len(pairs) - 1, 2):
        commented += pairs[i : i + 2]
        if i % 14 == 0:
            commented += ["999", "a comment with 0 and SECTION"]
    with open(os.path.join(folder, "crlf.dxf"), "w", newline="") as f:
        f.write("\r\n".join(commented))
    print("file crlf")
    report(os.path.join(folder, "faces.dxf"))
    m = re.search(r"^ *0\nSECTION\n *2\nHEADER\n", text, re.M)
    end = text.index("\nENDSEC\n", m.start()) + len("\nENDSEC\n")
    with open(os.path.join(folder, "noheader.dxf"), "w") as f:
        f.write(text[: m.start()] + text[end:])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
