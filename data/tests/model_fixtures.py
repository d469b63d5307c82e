#!/usr/bin/python3
"""Model files of the import tests, made by the model library's own tool, and its reading of them.

  model_fixtures.py FOLDER   writes base.obj (two objects, a quad and two triangles) and
      nodes.gltf (a node tree with a translation, a scale and a turn, no normals), converts them
      with "assimp export" to PLY, STL, DAE and glTF, and prints for each file
      "file NAME meshnodes N faces N min x y z max x y z" from "assimp info" (faces triangulated).
"""
import base64
import json
import os
import re
import struct
import subprocess
import sys

BASE_OBJ = """o first
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 2
f 1 2 3 4
f 1 2 5
o second
v 3 0 0
v 4 0 0
v 4 1 1
f 6 7 8
"""


def nodes_gltf(path):
    positions = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]
    indices = [0, 1, 2, 0, 2, 3]
    data = struct.pack("<12f", *positions) + struct.pack("<6H", *indices)
    gltf = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [
            {"name": "root", "translation": [10, 0, 0], "children": [1, 2]},
            {"name": "scaled", "scale": [2, 3, 1], "mesh": 0},
            {"name": "turned", "rotation": [0, 0, 0.7071068, 0.7071068], "translation": [0, 0, 5], "mesh": 0},
        ],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                        {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
            {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"},
        ],
    }
    with open(path, "w") as f:
        json.dump(gltf, f)


def info(path):
    r = subprocess.run(["/usr/bin/assimp", "info", path], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        sys.exit("assimp info failed on " + path + ": " + r.stdout[-2000:] + r.stderr[-2000:])
    text = r.stdout
    faces = re.search(r"^Faces:\s+(\d+)", text, re.M).group(1)
    lo = re.search(r"Minimum point\s+\(([^)]*)\)", text).group(1)
    hi = re.search(r"Maximum point\s+\(([^)]*)\)", text).group(1)
    tree = text.split("Node hierarchy:", 1)[1]
    nodes = len(re.findall(r"\(mesh", tree))
    return "meshnodes %d faces %s min %s max %s" % (nodes, faces, lo, hi)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "base.obj"), "w") as f:
        f.write(BASE_OBJ)
    nodes_gltf(os.path.join(folder, "nodes.gltf"))
    made = ["nodes.gltf"]
    for source in ("base.obj", "nodes.gltf"):
        stem = source.split(".")[0]
        for ext in ("ply", "stl", "dae", "gltf"):
            target = "%s_%s.%s" % (stem, ext, ext)
            r = subprocess.run(["/usr/bin/assimp", "export", os.path.join(folder, source), os.path.join(folder, target)],
                               capture_output=True, text=True, timeout=120)
            if r.returncode != 0:
                sys.exit("assimp export failed: " + r.stdout[-2000:] + r.stderr[-2000:])
            made.append(target)
    for name in made:
        print("file", name, info(os.path.join(folder, name)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
