#!/usr/bin/env python3
"""The reference reader of version pages: version_reference.py < pages (one page per line,
escapes \\n and \\x00 allowed) prints one line per page: the result and the message."""
import math
import re
import sys

NUMBER = re.compile(r"[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|[+-]?(?:inf(?:inity)?|nan))", re.I)


def atof(text):
    m = NUMBER.match(text[:64])
    return float(m.group(1)) if m else 0.0


def hundredths(v):
    if not math.isfinite(v) or v < 0 or v > 655.35:
        return -1
    return int(math.floor(v * 100 + 0.5))


def parse(page):
    page = page.split("\0", 1)[0]
    message = ""
    if len(page) < 16:
        return 3, message
    low = page.lower()
    i = low.find("modelith version")
    if i < 0:
        return 3, message
    after = page[i + 16:]
    latest = atof(after)
    j = after.lower().find("from min.") if len(after) >= 9 else -1
    if j < 0:
        return 3, message
    least = atof(after[j + 9:])
    if len(page) > 10:
        k = low.find("<!--message")
        if k >= 0:
            e = page.find("-->", k + 11)
            if e >= 0:
                message = page[k + 11:e]
    h, l = hundredths(latest), hundredths(least)
    if h < 0 or l < 0:
        return 3, message
    return (h << 16) | l, message


for line in sys.stdin.read().split("\n"):
    if not line:
        continue
    page = line.encode().decode("unicode_escape")
    result, message = parse(page)
    print(result, message.encode("unicode_escape").decode())
