#!/usr/bin/env python3
"""Reference reader of table texts.

A table text is lines ended by CR; control characters (LF among them) do not count; on each line a
'|' closes a cell and what follows the last '|' is not a cell. Input: the text on stdin (bytes).
Output: one line per text line, the width line first: the number of cells, then each cell, all
separated by tabs (a cell never holds a control character). Several texts separated by NUL bytes
give their lines one after the other, each text's followed by a line "--".
"""
import sys

out = []
for text in sys.stdin.buffer.read().split(b"\0"):
    for line in text.split(b"\r"):
        kept = bytes(c for c in line if c >= 0x20)
        cells = kept.split(b"|")[:-1]
        out.append(b"\t".join([str(len(cells)).encode()] + cells))
    out.append(b"--")
sys.stdout.buffer.write(b"\n".join(out) + b"\n")
