#!/usr/bin/env python3
"""Reads INI files with Python's configparser and prints what it found, for the INI engine's tests.

Usage: ini_oracle.py FILE...
For each file: a line "F <hex path>", then per section "S <hex name>" and per key
"K <hex section> <hex key> <hex value>" (UTF-8 bytes as hex, "-" for an empty text).
The file is decoded as Windows-1252, the encoding the Windows program writes.
The parser is set up to read the syntax both readers share: '=' only as delimiter, ';' remarks
on their own lines, no interpolation, no default section, key case as written.
"""
import configparser
import sys


def hx(text):
    data = text.encode("utf-8")
    return data.hex() if data else "-"


def main():
    for path in sys.argv[1:]:
        parser = configparser.RawConfigParser(
            delimiters=("=",),
            comment_prefixes=(";",),
            inline_comment_prefixes=None,
            strict=False,
            empty_lines_in_values=False,
            interpolation=None,
            default_section="\x00no default\x00",
        )
        parser.optionxform = str
        with open(path, encoding="cp1252", newline="") as handle:
            parser.read_file(handle)
        print("F", hx(path))
        for section in parser.sections():
            print("S", hx(section))
            for key, value in parser.items(section):
                print("K", hx(section), hx(key), hx(value if value is not None else ""))


if __name__ == "__main__":
    main()
