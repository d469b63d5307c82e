#!/usr/bin/env python3
"""Reads a texture description (.TEX) with Python's configparser and prints the keys of its
section TEXTURE as KEY=value lines, in file order: the reference reader of the description tests."""
import configparser
import sys

parser = configparser.ConfigParser(interpolation=None, strict=True)
parser.optionxform = str  # keys as written
with open(sys.argv[1], encoding="utf-8") as f:
    parser.read_file(f)
for key, value in parser["TEXTURE"].items():
    print("%s=%s" % (key, value))
