#!/usr/bin/python3
"""Checks the solids and surfaces of exported model files, reading only the files themselves.

  model_solids_check.py gltf FILE.gltf [EXPECTED_OBJECTS...] [--like REFERENCE.obj]
      every mesh of the glTF (its node's name says what it must be, as obj_solids_check.py reads
      a group's name: closed, floor, open, parts, pieces), judged as obj_solids_check.py judges an object;
      with REFERENCE.obj, each also turned as the object of its name there (the same signed
      volume, whose sign an open surface turned round changes)
  model_solids_check.py stl FILE.stl | ply FILE.ply
      the file as one set of parts: every face wound counter-clockwise seen from the side its
      normal points to (the facet's normal, the corners' normals), none of zero area, and every
      closed piece (faces joined by shared edges, no border) of positive volume
  model_solids_check.py dxf FILE.dxf REFERENCE.obj
      the 3DFACE entities (read by ezdxf) wound as the faces of REFERENCE.obj on the same corners
      (which obj_solids_check.py judges against their normals), and every closed piece of them
      of positive volume
Prints one line per object or file and exits 1 when one fails (the lines then on the error
output too).
"""
import base64
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import obj_solids_check as objcheck  # noqa: E402


def read_stl(path):
    data = open(path, "rb").read()
    v, vn, faces = [], [], []
    if len(data) >= 84 and 84 + 50 * struct.unpack_from("<I", data, 80)[0] == len(data):
        count = struct.unpack_from("<I", data, 80)[0]
        for i in range(count):
            values = struct.unpack_from("<12f", data, 84 + 50 * i)
            vn.append(values[0:3])
            corners = []
            for k in range(3):
                corners.append((len(v), len(vn) - 1))
                v.append(values[3 + 3 * k:6 + 3 * k])
            faces.append(corners)
        return v, vn, faces
    words = data.decode("latin-1").split()
    i = 0
    while i < len(words):
        if words[i] == "facet" and words[i + 1] == "normal":
            vn.append(tuple(float(x) for x in words[i + 2:i + 5]))
            corners = []
            i += 5
            while words[i] != "endfacet":
                if words[i] == "vertex":
                    corners.append((len(v), len(vn) - 1))
                    v.append(tuple(float(x) for x in words[i + 1:i + 4]))
                    i += 4
                else:
                    i += 1
            faces.append(corners)
        i += 1
    return v, vn, faces


def read_ply(path):
    data = open(path, "rb").read()
    end = data.index(b"end_header") + len(b"end_header")
    while data[end:end + 1] in (b"\r", b"\n"):
        end += 1
    header = data[:end].decode("latin-1").split("\n")
    fmt, elements = "ascii", []
    for line in header:
        w = line.split()
        if not w:
            continue
        if w[0] == "format":
            fmt = w[1]
        elif w[0] == "element":
            elements.append([w[1], int(w[2]), []])
        elif w[0] == "property":
            elements[-1][2].append(w[1:])
    sizes = {"char": "b", "uchar": "B", "int8": "b", "uint8": "B", "short": "h", "ushort": "H", "int16": "h",
             "uint16": "H", "int": "i", "uint": "I", "int32": "i", "uint32": "I", "float": "f", "float32": "f",
             "double": "d", "float64": "d"}
    big = fmt == "binary_big_endian"
    pos = end
    tokens = data[end:].decode("latin-1").split() if fmt == "ascii" else None
    t = 0
    table = {}
    for name, count, props in elements:
        rows = []
        for _ in range(count):
            row = {}
            for p in props:
                if p[0] == "list":
                    if tokens is not None:
                        n = int(tokens[t]); t += 1
                        row[p[3]] = [float(x) for x in tokens[t:t + n]]; t += n
                    else:
                        cf, vf = (">" if big else "<") + sizes[p[1]], (">" if big else "<") + sizes[p[2]]
                        n = struct.unpack_from(cf, data, pos)[0]; pos += struct.calcsize(cf)
                        row[p[3]] = list(struct.unpack_from(cf[0] + sizes[p[2]] * n, data, pos))
                        pos += struct.calcsize(vf) * n
                else:
                    if tokens is not None:
                        row[p[1]] = float(tokens[t]); t += 1
                    else:
                        f = (">" if big else "<") + sizes[p[0]]
                        row[p[1]] = struct.unpack_from(f, data, pos)[0]; pos += struct.calcsize(f)
            rows.append(row)
        table[name] = rows
    v = [(r["x"], r["y"], r["z"]) for r in table.get("vertex", [])]
    has_normals = bool(table.get("vertex")) and "nx" in table["vertex"][0]
    vn = [(r["nx"], r["ny"], r["nz"]) for r in table["vertex"]] if has_normals else []
    faces = []
    for r in table.get("face", []):
        indices = r.get("vertex_indices", r.get("vertex_index", []))
        faces.append([(int(i), int(i) if has_normals else None) for i in indices])
    return v, vn, faces


def read_gltf(path):
    doc = json.load(open(path))
    buffers = []
    for b in doc.get("buffers", []):
        uri = b.get("uri", "")
        if uri.startswith("data:"):
            buffers.append(base64.b64decode(uri.split(",", 1)[1]))
        else:
            buffers.append(open(os.path.join(os.path.dirname(path), uri), "rb").read())
    kinds = {5120: "b", 5121: "B", 5122: "h", 5123: "H", 5125: "I", 5126: "f"}
    widths = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}

    def accessor(i):
        a = doc["accessors"][i]
        view = doc["bufferViews"][a["bufferView"]]
        data = buffers[view["buffer"]]
        width = widths[a["type"]]
        size = struct.calcsize("<" + kinds[a["componentType"]])
        stride = view.get("byteStride") or size * width
        start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        return [struct.unpack_from("<" + kinds[a["componentType"]] * width, data, start + stride * k)
                for k in range(a["count"])]

    def multiply(a, b):
        return [sum(a[r + 4 * k] * b[k + 4 * c] for k in range(4)) for c in range(4) for r in range(4)]

    def local(node):
        if "matrix" in node:
            return node["matrix"]
        m = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        if "translation" in node or "rotation" in node or "scale" in node:
            tx, ty, tz = node.get("translation", (0, 0, 0))
            x, y, z, w = node.get("rotation", (0, 0, 0, 1))
            sx, sy, sz = node.get("scale", (1, 1, 1))
            r = [1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                 2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                 2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1]
            s = [sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1]
            t = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1]
            m = multiply(t, multiply(r, s))
        return m

    objects = {}
    order = []

    def visit(index, parent, name):
        node = doc["nodes"][index]
        m = multiply(parent, local(node))
        name = node.get("name") or name
        if "mesh" in node:
            mesh = doc["meshes"][node["mesh"]]
            label = name or mesh.get("name", "")
            v, vn, faces = objects.setdefault(label, ([], [], []))
            if label not in order:
                order.append(label)
            for prim in mesh["primitives"]:
                if prim.get("mode", 4) != 4:
                    continue
                base = len(v)
                for p in accessor(prim["attributes"]["POSITION"]):
                    v.append(tuple(sum(m[r + 4 * k] * (p[k] if k < 3 else 1) for k in range(4)) for r in range(3)))
                normals = prim["attributes"].get("NORMAL")
                if normals is not None:
                    # The normal matrix: the inverse transpose of the upper 3x3, up to a positive factor.
                    a = [[m[r + 4 * c] for c in range(3)] for r in range(3)]
                    cof = [[a[(r + 1) % 3][(c + 1) % 3] * a[(r + 2) % 3][(c + 2) % 3] -
                            a[(r + 1) % 3][(c + 2) % 3] * a[(r + 2) % 3][(c + 1) % 3] for c in range(3)] for r in range(3)]
                    det = sum(a[0][c] * cof[0][c] for c in range(3))
                    sign = 1 if det >= 0 else -1
                    for n in accessor(normals):
                        vn.append(tuple(sign * sum(cof[r][k] * n[k] for k in range(3)) for r in range(3)))
                count = doc["accessors"][prim["attributes"]["POSITION"]]["count"]
                indices = [i[0] for i in accessor(prim["indices"])] if "indices" in prim else list(range(count))
                for k in range(0, len(indices) - 2, 3):
                    faces.append([(base + i, (base + i) if normals is not None else None) for i in indices[k:k + 3]])
        for child in node.get("children", []):
            visit(child, m, name)

    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    scene = doc["scenes"][doc.get("scene", 0)]
    for n in scene["nodes"]:
        visit(n, identity, "")
    return objects, order


def pieces(v, faces, weld=1e-3):
    """The faces split into pieces joined by shared edges (vertices welded), and each piece's
    welded loops."""
    welded = objcheck.welded_vertices(v, range(len(v)), weld)
    parent = list(range(len(faces)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    by_edge = {}
    loops = []
    for fi, f in enumerate(faces):
        loop = []
        for vi, _ in f:
            if not loop or loop[-1] != welded[vi]:
                loop.append(welded[vi])
        while len(loop) > 1 and loop[0] == loop[-1]:
            loop.pop()
        loops.append(loop)
        for k in range(len(loop)):
            e = tuple(sorted((loop[k], loop[(k + 1) % len(loop)])))
            if e in by_edge:
                parent[root(fi)] = root(by_edge[e])
            else:
                by_edge[e] = fi
    groups = {}
    for fi in range(len(faces)):
        groups.setdefault(root(fi), []).append(fi)
    return list(groups.values()), loops


def signed_volume(v, faces):
    volume = 0.0
    for f in faces:
        o = v[f[0][0]]
        for k in range(1, len(f) - 1):
            volume += objcheck.dot(o, objcheck.cross(v[f[k][0]], v[f[k + 1][0]])) / 6
    return volume


def closed_pieces_positive(label, v, faces):
    """Every closed piece (each edge run once each way) of positive volume; prints what fails."""
    good = True
    groups, loops = pieces(v, faces)
    closed = 0
    for g in groups:
        edges = {}
        for fi in g:
            loop = loops[fi]
            for k in range(len(loop)):
                e = (loop[k], loop[(k + 1) % len(loop)])
                edges[e] = edges.get(e, 0) + 1
        if any(c != 1 or edges.get((b, a)) != 1 for (a, b), c in edges.items()):
            continue
        closed += 1
        volume = 0.0
        for fi in g:
            loop = loops[fi]
            o = v[loop[0]]
            for k in range(1, len(loop) - 1):
                volume += objcheck.dot(o, objcheck.cross(v[loop[k]], v[loop[k + 1]])) / 6
        if not volume > 0:
            print(f"{label}: a closed piece of {len(g)} faces has the volume {volume:g}: WRONG")
            good = False
    return good, len(groups), closed


def check_parts(label, v, vn, faces):
    good = objcheck.check("parts " + label, faces, v, vn)
    whole, count, closed = closed_pieces_positive(label, v, faces)
    print(f"{label}: {count} pieces, {closed} closed, each of positive volume: {'ok' if whole else 'WRONG'}")
    return good and whole and bool(faces)


def check_dxf(path, reference):
    import ezdxf
    from ezdxf import recover

    doc, _ = recover.readfile(path)
    v, faces = [], []
    for e in doc.modelspace().query("3DFACE"):
        corners = []
        for i in range(4):
            p = tuple(e.dxf.get(f"vtx{i}"))
            if not corners or v[corners[-1]] != p:
                corners.append(len(v))
                v.append(p)
        if len(corners) > 1 and v[corners[0]] == v[corners[-1]]:
            corners.pop()
        faces.append([(c, None) for c in corners])
    rv, _, groups, order = objcheck.read(reference)

    def key(p):
        return tuple(round(c * 100) for c in p)

    known = {}
    for name in order:
        for f in groups[name]:
            loop = [key(rv[c[0]]) for c in f]
            if 3 <= len(loop) <= 4 and len(set(loop)) == len(loop):
                known[tuple(sorted(loop))] = loop
    matched = reversed_ = 0
    for f in faces:
        loop = [key(v[c[0]]) for c in f]
        ref = known.get(tuple(sorted(loop)))
        if ref is None or len(set(loop)) != len(loop):
            continue
        matched += 1
        at = ref.index(loop[0])
        if ref[(at + 1) % len(ref)] != loop[1]:
            reversed_ += 1
    whole, count, closed = closed_pieces_positive(os.path.basename(path), v, faces)
    good = whole and matched > 0 and reversed_ == 0
    print(f"{os.path.basename(path)}: {len(faces)} 3DFACEs, {matched} on the corners of an OBJ face, {reversed_} "
          f"wound against it; {count} pieces, {closed} closed: {'ok' if good else 'WRONG'}")
    return good


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "dxf":
        return 0 if check_dxf(path, sys.argv[3]) else 1
    if kind in ("stl", "ply"):
        v, vn, faces = read_stl(path) if kind == "stl" else read_ply(path)
        return 0 if check_parts(os.path.basename(path), v, vn, faces) else 1
    objects, order = read_gltf(path)
    expected_names = sys.argv[3:]
    reference = None
    if "--like" in expected_names:
        at = expected_names.index("--like")
        reference = objcheck.read(expected_names[at + 1])
        expected_names = expected_names[:at] + expected_names[at + 2:]
    good = bool(order)
    for name in order:
        v, vn, faces = objects[name]
        good = objcheck.check(name, faces, v, vn) and good
        if reference is not None:
            # Turned as the OBJ's object of that name: the same signed volume (an open surface's
            # changes its sign when the surface is turned round).
            rv, _, groups, _ = reference
            mine, theirs = signed_volume(v, faces), signed_volume(rv, groups.get(name, []))
            if abs(mine - theirs) > 1e-3 * max(1.0, abs(theirs)):
                print(f"{name}: volume {mine:g}, the OBJ's {theirs:g}: WRONG: turned otherwise than the OBJ's")
                good = False
    present = {name.lower() for name in order}
    for expected in expected_names:
        if expected.lower() not in present:
            print(f"{expected}: not in the file")
            good = False
    return 0 if good else 1


if __name__ == "__main__":
    # What was found goes to the standard output, and with a failure to the error output too (a
    # caller that keeps only the errors of a failed run still reads why).
    import io

    kept, sys.stdout = sys.stdout, io.StringIO()
    code = main()
    text, sys.stdout = sys.stdout.getvalue(), kept
    sys.stdout.write(text)
    if code:
        sys.stderr.write(text)
    sys.exit(code)
