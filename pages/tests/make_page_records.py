#!/usr/bin/env python3
"""Writes page records (the page-window part) for the page record tests.

Usage: make_page_records.py OUTDIR

Each case is a file OUTDIR/<name>.bin; OUTDIR/manifest.txt lists one case a line:
    <name> <ok|fail> <expected-rewrite-file or ->
An accepted record read back and written again must give the bytes of the named file, which this
script writes from the record layout alone (int32 version 53, then the text in the long string
form: a length byte 0..254, or 255 and a uint32 length, then Windows-1252 bytes).
"""
import os
import struct
import sys


def long_string(data: bytes) -> bytes:
    if len(data) < 255:
        return bytes([len(data)]) + data
    return b"\xff" + struct.pack("<I", len(data)) + data


def short_string(data: bytes) -> bytes:  # the 16-bit long form of version 51
    if len(data) < 255:
        return bytes([len(data)]) + data
    return b"\xff" + struct.pack("<H", len(data)) + data


def record(version: int, text_bytes: bytes) -> bytes:
    string = short_string(text_bytes) if version == 51 else long_string(text_bytes)
    return struct.pack("<i", version) + string


def main() -> int:
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ini = "[Info]\r\nAuteur=Andr\u00e9\r\nDate=2020".encode("cp1252")
    long_text = ("[Notes]\r\n" + "x" * 400).encode("cp1252")
    cases = []  # (name, bytes, ok, text as stored in the v53 rewrite)
    for version in (50, 51, 52, 53):
        cases.append((f"v{version}_short", record(version, ini), True, ini))
        cases.append((f"v{version}_long", record(version, long_text), True, long_text))
    cases.append(("v53_empty", record(53, b""), True, b""))
    # Damaged records.
    cases.append(("v49", record(49, ini), False, None))
    cases.append(("v54", record(54, ini), False, None))
    cases.append(("no_version", b"\x35\x00", False, None))
    cases.append(("no_text", struct.pack("<i", 53), False, None))
    cases.append(("length_past_end", struct.pack("<i", 53) + bytes([20]) + b"abc", False, None))
    cases.append(("long_length_past_end", struct.pack("<i", 52) + b"\xff" + struct.pack("<I", 5000) + b"abc",
                  False, None))
    cases.append(("v51_length_past_end", struct.pack("<i", 51) + b"\xff" + struct.pack("<H", 600) + b"abc",
                  False, None))
    with open(os.path.join(out, "manifest.txt"), "w") as manifest:
        for name, data, ok, text in cases:
            with open(os.path.join(out, name + ".bin"), "wb") as f:
                f.write(data)
            expected = "-"
            if ok:
                expected = name + ".v53"
                with open(os.path.join(out, expected), "wb") as f:
                    f.write(record(53, text))
            manifest.write(f"{name} {'ok' if ok else 'fail'} {expected}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
