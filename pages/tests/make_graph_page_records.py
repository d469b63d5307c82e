#!/usr/bin/env python3
"""Writes graphic-page records (versions 50 to 53, and damaged ones) for GraphPageRecordTest.

Each record is built here from the record layout alone (little-endian int32 version, the page's
information text as an archive string, then the element lists as group records), sharing no code
with the reader. Lists hold empty groups named after where they belong, so a reader that puts an
element in the wrong list, or loses one, shows it. Run from this folder:
    /usr/bin/python3 make_graph_page_records.py records
"""
import struct
import sys
from pathlib import Path


def i32(v):
    return struct.pack('<i', v)


def archive_string(text, sixteen_bit=False):
    """Length byte 0..254, else 255 and a uint16 (16-bit form) or uint32 length, then the bytes."""
    data = text.encode('cp1252')
    if len(data) < 255:
        return bytes([len(data)]) + data
    return b'\xff' + (struct.pack('<H', len(data)) if sixteen_bit else struct.pack('<I', len(data))) + data


def group(name='', children=()):
    """A group element record: type 1, header version 56, class word, name, double roty, no text,
    flags, the children, int32 0."""
    header = i32(1) + bytes([56]) + struct.pack('<I', 0) + archive_string(name) + struct.pack('<d', 0.0) + b'\x00'
    return header + i32(0) + b''.join(children) + i32(0)


def lists(count):
    """The page's lists: main M1 M2, filtered F1, auxiliary A1, group-filtered G1 (first `count`)."""
    content = [[group('M1'), group('M2')], [group('F1')], [group('A1')], [group('G1')]]
    return b''.join(group('', c) for c in content[:count])


SHORT_INFO = '[Info]\r\nAuthor=Page'
LONG_INFO = '[Info]\r\nNote=' + 'x' * 300  # over 254 bytes: the long length forms


def record(version, info, list_count, sixteen_bit=False):
    return i32(version) + archive_string(info, sixteen_bit) + lists(list_count)


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    files = {
        # Good records of every version read, and what writing each back gives.
        'v50.rec': record(50, SHORT_INFO, 3),
        'v51.rec': record(51, LONG_INFO, 4, sixteen_bit=True),
        'v52.rec': record(52, LONG_INFO, 4),
        'v53.rec': record(53, SHORT_INFO, 4),
        'v50.expected': i32(53) + archive_string(SHORT_INFO) + lists(3) + group(''),
        'v51.expected': record(53, LONG_INFO, 4),
        'v52.expected': record(53, LONG_INFO, 4),
        'v53.expected': record(53, SHORT_INFO, 4),
        # Versions outside 50..53.
        'v49.rec': record(49, SHORT_INFO, 4),
        'v54.rec': record(54, SHORT_INFO, 4),
        # A list missing: the data ends where it belongs.
        'no_main.rec': i32(53) + archive_string(SHORT_INFO),
        'main_ends_list.rec': i32(53) + archive_string(SHORT_INFO) + i32(0),
        'no_filtered.rec': record(53, SHORT_INFO, 1),
        'no_aux.rec': record(53, SHORT_INFO, 2),
        'no_group_filtered.rec': record(53, SHORT_INFO, 3),
        # Lengths past the end: the information text, then a child's name inside the auxiliary list.
        'info_past_end.rec': i32(53) + b'\xff' + struct.pack('<I', 1 << 20) + b'short',
        'aux_name_past_end.rec': record(53, SHORT_INFO, 2)
        + (i32(1) + bytes([56]) + struct.pack('<I', 0) + b'\xff' + struct.pack('<I', 4000) + b'AB'),
        # Version 51 with a 16-bit length that runs past the end.
        'v51_info_past_end.rec': i32(51) + b'\xff' + struct.pack('<H', 600) + b'abc',
    }
    for name, data in files.items():
        (out / name).write_bytes(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'records')
