#!/usr/bin/env python3
"""Writes 2D page records and page-setup records for GraphPage2DRecordTest.

Everything is built here from the record layouts alone: the view record (tag, float zoom, scale,
centre, sheet, margins, frame byte; tag 100 ends there), the page-setup record (int32 tag 5001,
scale numerator x 10, denominator, memory code, frame byte, four int32 margins, two int32 paper
sizes, uint32 flags, then the two printer blocks as int32 count plus bytes), the graphic-page part
(the graphic-page fixtures of ../records) and the technical-mode int32. The printer blocks are the
single-byte printer description of the Windows layout (156 bytes + 8 driver bytes) and its names
block, as a document written on Windows holds them. Run from this folder:
    /usr/bin/python3 make_page2d_records.py records2d
"""
import struct
import sys
from pathlib import Path


def view_record():
    # tag 100: zoom 400, scale 0.5, centre (120, 80), sheet 420 x 297, margins 5 6 7 8, no frame
    return bytes([100]) + struct.pack('<10f', 400, 0.5, 120, 80, 420, 297, 5, 6, 7, 8) + b'\x00'


def narrow_devmode():
    """DEVMODEA: device name[32], layout version, driver version, size, driver extra, fields, then
    orientation, paper size, length, width, scale, copies, source, quality, colour, duplex,
    y resolution, TT option, collate, form name[32], log pixels, bits, width, height, flags,
    frequency, ICM fields (156 bytes), then 8 driver bytes."""
    name = b'Atelier Plotter 9'.ljust(32, b'\x00')
    fields = 0x1 | 0x2 | 0x100 | 0x10000
    body = name + struct.pack('<HHHHI', 0x401, 0x0600, 156, 8, fields)
    body += struct.pack('<13h', 2, 8, 0, 0, 100, 3, 7, 600, 2, 1, 600, 1, 0)
    body += b'A3'.ljust(32, b'\x00')
    body += b'\x00' * (156 - len(body))
    assert len(body) == 156
    return body + bytes(range(0xA0, 0xA8))


def narrow_devnames():
    """DEVNAMES: driver, device, output offsets (characters) and the default flag, then the texts."""
    driver, device, output = b'winspool\x00', b'Atelier Plotter 9\x00', b'LPT9:\x00'
    offsets = struct.pack('<4H', 8, 8 + len(driver), 8 + len(driver) + len(device), 0)
    return offsets + driver + device + output


def page_setup(devmode=b'', devnames=b''):
    rec = struct.pack('<iiii', 5001, 10, 50, 3) + b'\x01'
    rec += struct.pack('<4i', 1000, 1500, 2000, 2500)       # left, top, right, bottom
    rec += struct.pack('<2i', 42000, 29700) + struct.pack('<I', 8 | 2)
    rec += struct.pack('<i', len(devmode)) + devmode + struct.pack('<i', len(devnames)) + devnames
    return rec


def main(out):
    out = Path(out)
    out.mkdir(exist_ok=True)
    here = Path(__file__).parent / 'records'
    v52, v53 = (here / 'v52.rec').read_bytes(), (here / 'v53.rec').read_bytes()
    setup = page_setup(narrow_devmode(), narrow_devnames())
    (out / 'setup_windows.rec').write_bytes(setup)
    (out / 'setup_plain.rec').write_bytes(page_setup())
    (out / 'page_v52.rec').write_bytes(view_record() + setup + v52)
    (out / 'page_v53_tech0.rec').write_bytes(view_record() + setup + v53 + struct.pack('<i', 0))
    (out / 'page_v53_tech1.rec').write_bytes(view_record() + page_setup() + v53 + struct.pack('<i', 1))
    (out / 'page_v53_no_tech.rec').write_bytes(view_record() + page_setup() + v53)
    (out / 'page_bad_setup_tag.rec').write_bytes(view_record() + struct.pack('<i', 5000) + page_setup()[4:] + v53)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'records2d')
