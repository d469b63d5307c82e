#!/usr/bin/python3
"""DXF fixtures of the DXF import tests, written by ezdxf, and ezdxf's reading of them.

  dxf_fixtures.py FOLDER   writes the fixtures into FOLDER and prints, for each, the line
      "file NAME" followed by one line per entity as ezdxf reads it back (INSERTs exploded through
      virtual_entities, nested ones too):
      "entity KIND x y z x y z ..." with KIND LINE, POLYLINE, CLOSED, MESH, POLYFACE or 3DFACE
      (a 3DFACE's fourth corner left out when it repeats the third; LWPOLYLINEs as POLYLINE or
      CLOSED); any other entity as "entity KIND" with no points; then "block NAME" for each
      block the modelspace inserts.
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


def later_blocks(doc):
    # Each block inserts one defined after it; the chain is three deep.
    top = doc.blocks.new(name="TOP", base_point=(1, 1, 0))
    middle = doc.blocks.new(name="Middle", base_point=(0, 2, 0))
    leaf = doc.blocks.new(name="LEAF", base_point=(0.5, 0, 0.25))
    top.add_blockref("Middle", (3, 0, 0), dxfattribs={"rotation": 90})
    top.add_line((0, 0, 0), (1, 1, 1))
    middle.add_blockref("LEAF", (0, 0, 0), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 2})
    middle.add_polyline3d([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    leaf.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    msp = doc.modelspace()
    msp.add_blockref("TOP", (100, 50, 0), dxfattribs={"rotation": 30})
    msp.add_blockref("LEAF", (-10, 0, 0), dxfattribs={"rotation": -15, "xscale": 0.5})


def many_blocks(doc):
    # 300 blocks, named in other cases by their inserts; every fifth one inserts the next.
    names = ["Part%d" % i for i in range(300)]
    blocks = [doc.blocks.new(name=name, base_point=(i % 7, 0, 0)) for i, name in enumerate(names)]
    for i, block in enumerate(blocks):
        block.add_line((i, 0, 0), (i, 1, i % 3))
        if i % 5 == 0:
            block.add_blockref(names[i + 1].upper(), (0, i, 0), dxfattribs={"rotation": i})
    msp = doc.modelspace()
    for i in range(0, 300, 3):
        msp.add_blockref(names[i].lower(), (i, -i, 0))


def base_points(doc):
    block = doc.blocks.new(name="DOOR", base_point=(5, 3, 1))
    block.add_polyline3d([(5, 3, 1), (6, 3, 1), (6, 5, 1), (5, 5, 1)], close=True)
    msp = doc.modelspace()
    msp.add_blockref("DOOR", (0, 0, 0))
    msp.add_blockref("DOOR", (20, 10, 0), dxfattribs={"rotation": 45, "xscale": 2})


def far_away(doc):
    # Map coordinates: a 0.30 x 0.20 face and lines some millions of units out.
    x, y = 2512345.125, 5412345.5
    msp = doc.modelspace()
    msp.add_3dface([(x, y, 12), (x + 0.3, y, 12), (x + 0.3, y + 0.2, 12), (x, y + 0.2, 12)])
    msp.add_line((x - 10.1, y + 3.7, 12), (x + 20.3, y + 3.8, 12.5))
    block = doc.blocks.new(name="MARK", base_point=(x, y, 0))
    block.add_line((x, y, 0), (x + 1, y + 0.5, 0))
    msp.add_blockref("MARK", (x + 5, y - 5, 12))


def code_page_names(doc):
    for name in ("Façade", "Türe-Ø", "Ölmühle"):
        block = doc.blocks.new(name=name)
        block.add_line((0, 0, 0), (1, 0, 0))
        doc.modelspace().add_blockref(name, (len(name), 0, 0))


def plan_2d(doc):
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (4, 0), (4, 3), (0, 3)], close=True, dxfattribs={"elevation": 2})
    msp.add_lwpolyline([(10, 0), (11, 1), (12, 0), (13, 1)])
    msp.add_circle((5, 5), 2)
    msp.add_circle((8, 5), 1)
    msp.add_arc((0, 0), 3, 0, 90)
    msp.add_text("Plan")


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
    "later": ("R2000", later_blocks),
    "later12": ("R12", later_blocks),
    "basepoints": ("R12", base_points),
    "manyblocks": ("R12", many_blocks),
    "far": ("R2000", far_away),
    "names1252": ("R12", code_page_names),
    "plan": ("R2000", plan_2d),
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
    if kind == "LWPOLYLINE":
        z = e.dxf.elevation
        return ("CLOSED" if e.closed else "POLYLINE"), [(x, y, z) for x, y in e.get_points("xy")]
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
    for e in doc.modelspace().query("INSERT"):
        print("block", e.dxf.name)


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
    report(os.path.join(folder, "angdir.dxf"))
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
    print("file noheader")
    report(os.path.join(folder, "faces.dxf"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
