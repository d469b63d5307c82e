#!/usr/bin/python3
"""Writes the light and ground records that SceneRecordFixtureTest reads, from the record tables
alone (little-endian struct packing; no code shared with the loaders):
    /usr/bin/python3 make_scene_records.py [output folder, default scene_records beside this file]
The expected values live in the test's table; the test also checks that the kept files are what
this script writes."""
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "scene_records")


def header(type_id, version, name=b"", roty=0.0, class_word=0):
    out = struct.pack("<iBI", type_id, version, class_word)
    out += struct.pack("<B", len(name)) + name
    out += struct.pack("<d", roty) if version >= 54 else struct.pack("<f", roty)
    return out + struct.pack("<B", 0)  # no text


def matrix(rows):
    # Tag 'd', then 16 doubles in row order (translation in the last row).
    return b"d" + struct.pack("<16d", *[v for row in rows for v in row])


def colour_record(rgba, texture_id=0, factor=1.0):
    # Tag 106, r g b a, texture id, texture factor, ten parameter bytes, flags, rotation.
    return bytes([106, *rgba]) + struct.pack("<if", texture_id, factor) + bytes([66, 66] + [0] * 8) + bytes([0, 0])


def light_new(colour, flags, direction, radius, points, version=56):
    out = header(12, version) + struct.pack("<3fi3ff", *colour, flags, *direction, radius)
    out += struct.pack("<i", len(points))
    for p in points:
        out += struct.pack("<3f", *p)
    return out


def light_55(colour, flags, rows, radius, points):
    out = header(12, 55) + struct.pack("<3fi", *colour, flags) + matrix(rows) + struct.pack("<f", radius)
    out += struct.pack("<i", len(points))
    for p in points:
        out += struct.pack("<3f", *p)
    return out


def light_old(version, colour, flags, rows, radius, five):
    return header(12, version) + struct.pack("<3fi", *colour, flags) + matrix(rows) + struct.pack("<f5f", radius, *five)


def ground(type_id, version, half, density):
    return header(type_id, 56) + colour_record((10, 20, 30, 255)) + struct.pack("<ifi", version, half, density)


RECORDS = {
    "light_v56.bin": light_new((0.5, 0.25, 1.0), 3, (0, 0, -1), 7.0, [(1, 2, 3), (3, 4, 5)]),
    "light_v56_no_points.bin": light_new((0.3, 0.3, 0.3), 1, (0, -1, 0), 0.0, []),
    "light_v55.bin": light_55((1.0, 0.5, 0.25), 1, [(1, 0, 0, 0), (0, 0, 1, 0), (0, -1, 0, 0), (10, 20, 30, 1)], 2.0,
                              [(1, 0, 0), (0, 1, 0)]),
    "light_v55_flat_matrix.bin": light_55((0.1, 0.2, 0.3), 0, [(1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 0, 0), (0, 0, 0, 1)],
                                          1.0, [(4, 5, 6)]),
    "light_v54_spot.bin": light_old(54, (0.2, 0.4, 0.6), 0, [(0, 0, -1, 0), (0, 1, 0, 0), (1, 0, 0, 0), (5, 6, 7, 1)],
                                    3.0, (2.0, 9, 9, 9, 0.0)),
    "light_v52_bright.bin": light_old(52, (0.7, 0.7, 0.7), 4, [(2, 0, 0, 0), (0, 2, 0, 0), (0, 0, 2, 0), (-1, -2, -3, 1)],
                                      0.5, (0.5, 0, 0, 0, 1.0)),
    "ground_v7.bin": ground(10, 7, 123.5, 3),
    "ground_density_negative.bin": ground(10, 100, 800.0, -5),
    "ground_density_huge.bin": ground(10, 100, 800.0, 100000),
    "sky_v100.bin": ground(35, 100, 800.0, 16),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in RECORDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
