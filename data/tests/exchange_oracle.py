#!/usr/bin/python3
"""Independent readers of the studio's exchange files, for the tests.

  exchange_oracle.py dxf FILE   reads FILE with ezdxf (readfile, audit) and prints
      errors N / fixes N / header NAME x y ... / one "entity TYPE x y z x y z ..." line per entity
      (3DFACE: its four corners; LINE: its ends; POLYLINE (OPEN-POLYLINE when open): its
      vertices; LWPOLYLINE: its points with z = 0); the errors and fixes of recover and audit.
  exchange_oracle.py obj FILE   runs "assimp info FILE -jiv" (identical vertices joined) and prints
      faces N / vertices N / materials NAME ... / min x y z / max x y z.

A missing library or tool ends the script with an error, which fails the test.
"""
import re
import subprocess
import sys


def dxf(path):
    import ezdxf

    from ezdxf import recover

    # The forgiving reader first: what it had to mend counts as errors and fixes too.
    doc, recovered = recover.readfile(path)
    auditor = doc.audit()
    print("errors", len(recovered.errors) + len(auditor.errors))
    print("fixes", len(recovered.fixes) + len(auditor.fixes))
    for name in ("$EXTMIN", "$EXTMAX"):
        if name in doc.header:
            print("header", name, *(repr(float(c)) for c in doc.header[name]))
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "3DFACE":
            points = [e.dxf.get(f"vtx{i}") for i in range(4)]
        elif kind == "POLYLINE":
            points = list(e.points())
            if not e.is_closed:
                kind = "OPEN-POLYLINE"
        elif kind == "LINE":
            points = [e.dxf.start, e.dxf.end]
        elif kind == "LWPOLYLINE":
            points = [(x, y, 0.0) for x, y in e.get_points("xy")]
        else:
            points = []
        print("entity", kind, *(repr(float(c)) for p in points for c in p))


def obj(path):
    result = subprocess.run(["/usr/bin/assimp", "info", path, "-jiv"], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        sys.exit("assimp info failed: " + result.stdout[-2000:] + result.stderr[-2000:])
    text = result.stdout

    def number(label):
        m = re.search(r"^" + label + r":\s+(\d+)", text, re.M)
        if not m:
            sys.exit("assimp info printed no " + label + ":\n" + text[-2000:])
        return int(m.group(1))

    print("faces", number("Faces"))
    print("vertices", number("Vertices"))
    named = text.split("Named Materials:", 1)
    names = re.findall(r"^\s+'([^']*)'", named[1], re.M) if len(named) > 1 else []
    print("materials", *names)
    for label, key in (("Minimum point", "min"), ("Maximum point", "max")):
        m = re.search(label + r"\s+\(([^)]*)\)", text)
        if m:
            print(key, *m.group(1).split())


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("dxf", "obj"):
        sys.exit(__doc__)
    (dxf if sys.argv[1] == "dxf" else obj)(sys.argv[2])
