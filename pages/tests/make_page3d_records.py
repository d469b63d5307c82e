#!/usr/bin/env python3
"""Writes 3D page records (versions 5000 and 5001, and damaged ones) for Page3DRecordTest.

Each record is built here from the record layout alone, sharing no code with the reader:
int32 version, the graphic-page part (see make_graph_page_records.py), the 190-byte camera record,
the 24-byte fog record, int32 render style, byte flat flag and, in version 5001 only, the camera
path: int32 version 501, int32 duration, then int32 1 and a camera record per keyframe, int32 0.
Run from this folder:
    /usr/bin/python3 make_page3d_records.py records
"""
import struct
import sys
from pathlib import Path

from make_graph_page_records import archive_string, group, i32

GL_LINEAR = 0x2601
INFO = '[Info]\r\nAuthor=Page3D'


def f32(*values):
    return b''.join(struct.pack('<f', v) for v in values)


def camera(distance, tag=101, kind=0, target=(1.0, 2.0, 3.0), eye=(4.0, 5.0, 6.0)):
    """Tag byte, pan x and y, target, near, far, half-size, distance, the rotation as tag 'd' and
    16 doubles (a quarter turn about Y), projection kind, the two frame values, the eye point
    (tags above 100 only)."""
    rotation = [0.0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1]
    data = bytes([tag]) + f32(0.25, -0.5) + f32(*target) + f32(0.5, 900.0, 12.0, distance)
    data += b'd' + b''.join(struct.pack('<d', v) for v in rotation)
    data += i32(kind) + f32(0.3, 0.4)
    if tag > 100:
        data += f32(*eye)
    return data


def fog(version=1):
    return i32(version) + f32(10.0, 200.0, 0.01) + i32(GL_LINEAR) + bytes([10, 20, 30, 0])


def graph_part():
    lists = [[group('M1'), group('M2')], [group('F1')], [group('SKY')], [group('G1')]]
    return i32(53) + archive_string(INFO) + b''.join(group('', c) for c in lists)


def page(version, style=6, flat=1, fog_version=1, tail=b''):
    return i32(version) + graph_part() + camera(70.0) + fog(fog_version) + i32(style) + bytes([flat]) + tail


def path(keyframes, version=501, duration=12, end=True):
    data = i32(version) + (i32(duration) if version >= 501 else b'')
    for distance in keyframes:
        data += i32(1) + camera(distance)
    return data + (i32(0) if end else b'')


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    files = {
        'page3d_v5000.rec': page(5000),
        # Written back as version 5001 with the empty path.
        'page3d_v5000.expected': page(5001, tail=i32(501) + i32(0) + i32(0)),
        'page3d_v5001.rec': page(5001, style=0, flat=0, tail=path([100.0, 200.0, 300.0])),
        'page3d_v5001_path500.rec': page(5001, tail=path([40.0], version=500)),
        'page3d_v5001_path500.expected': page(5001, tail=path([40.0], duration=0)),
        # The path's end marker is missing: the keyframes read are kept.
        'page3d_path_cut_marker.rec': page(5001, tail=path([100.0, 200.0], end=False)),
        'page3d_path_cut_marker.expected': page(5001, tail=path([100.0, 200.0])),
        # A marker of another value ends the path too.
        'page3d_path_marker_7.rec': page(5001, tail=path([100.0], end=False) + i32(7)),
        'page3d_path_marker_7.expected': page(5001, tail=path([100.0])),
        # Damaged: a keyframe's camera cut short, versions out of range, fog of another version.
        'page3d_path_cut_camera.rec': page(5001, tail=path([100.0]) [:-4] + i32(1) + camera(5.0)[:100]),
        'page3d_path_v502.rec': page(5001, tail=path([100.0], version=502)),
        'page3d_path_v499.rec': page(5001, tail=path([100.0], version=499)),
        'page3d_path_no_duration.rec': page(5001, tail=i32(501)),
        'page3d_no_path.rec': page(5001),
        'page3d_v4999.rec': page(4999),
        'page3d_v5002.rec': page(5002),
        'page3d_fog_v2.rec': page(5000, fog_version=2),
        'page3d_no_flat.rec': page(5000)[:-1],
        'page3d_camera_cut.rec': (i32(5000) + graph_part() + camera(70.0))[:-30],
    }
    for name, data in files.items():
        (out / name).write_bytes(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'records')
