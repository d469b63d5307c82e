# Reads an exported scene with Python's own XML reader and prints what the export tests check,
# one "key value..." line each.
import sys
import xml.etree.ElementTree as ET

text = open(sys.argv[1], encoding="utf-8").read()
root = ET.fromstring(text)
print("declaration", int(text.startswith('<?xml version="1.0"?>')))
materials = root.findall("assign")
print("materials", len(materials))
for m in materials:
    p = m.find("material/parameters")
    kd = p.find("float3[@name='Kd']").text
    tex = p.find("texture[@name='map_Kd']")
    print("material", m.get("id"), m.find("material/code").text, kd.replace(" ", ","),
          "texture=" + (tex.text.strip('"') if tex is not None else ""))
for mesh in root.findall("TriangleMesh"):
    pos = mesh.find("positions").text.split()
    tri = mesh.find("triangles").text.split()
    lines = [l for l in (mesh.find("positions").text + mesh.find("triangles").text).split("\n") if l.strip()]
    widest = max(len(l.split()) // 3 for l in lines)
    zs = [float(z) for z in pos[2::3]]
    mat = mesh.find("material")
    print("mesh", len(pos) // 3, len(tri) // 3, mat.get("id") if mat is not None else "-", widest,
          min(zs), max(int(t) for t in tri))
    # Each triangle's winding against the normals of its corners (when the mesh has normals), as
    # the format's tracer reads it: its geometric normal is (v0 - v1) x (v2 - v0), Embree's; and the
    # volume the triangles enclose, positive when that normal points out.
    p = [tuple(float(c) for c in pos[k:k + 3]) for k in range(0, len(pos) - 2, 3)]
    normals = mesh.find("normals")
    nv = normals.text.split() if normals is not None else []
    n = [tuple(float(c) for c in nv[k:k + 3]) for k in range(0, len(nv) - 2, 3)]
    against, volume = 0, 0.0
    for k in range(0, len(tri) - 2, 3):
        a, b, c = (p[int(i)] for i in tri[k:k + 3])
        u = [a[i] - b[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        w = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        if n:
            s = [sum(n[int(i)][j] for i in tri[k:k + 3]) for j in range(3)]
            if sum(w[j] * s[j] for j in range(3)) <= 0:
                against += 1
        volume -= (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) / 6
    print("wound", len(tri) // 3, "normals" if n else "no-normals", against, "%.6g" % volume)
print("lights", len(root.findall("MdltLight")))
for tag in ("OcclusionLight", "HDRILight"):
    for light in root.findall(tag):
        print(tag, light.find("L").text.replace(" ", ","),
              (light.find("Distance").text if light.find("Distance") is not None else light.find("image").text.strip('"')))
