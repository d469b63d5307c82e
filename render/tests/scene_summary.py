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
print("lights", len(root.findall("MdltLight")))
for tag in ("OcclusionLight", "HDRILight"):
    for light in root.findall(tag):
        print(tag, light.find("L").text.replace(" ", ","),
              (light.find("Distance").text if light.find("Distance") is not None else light.find("image").text.strip('"')))
