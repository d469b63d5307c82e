#!/usr/bin/env python3
"""Questions the end-to-end scripts ask about a screenshot's pixels, inside an area of the screen.

    e2e_pixels.py AREA COMMAND SHOT [ARGS]      AREA as WxH+X+Y; coordinates are screen pixels

    dark_box              bounding box "x0 y0 x1 y1" of the dark pixels (each channel < 90), or "none"
    shape_box             the same for the largest 8-connected patch of dark or highlight-red pixels
                          (a drawn outline, selected or not), or "none"
    count R G B TOL       the number of pixels of that colour (each channel within TOL)
    run X Y0 Y1           the longest run of dark pixels in column X between rows Y0 and Y1
"""
import subprocess
import sys


def load(path):
    data = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), data[at + 1:]


def main():
    w, h, x, y = (int(v) for v in sys.argv[1].replace("x", " ").replace("+", " ").split())
    command, shot, args = sys.argv[2], sys.argv[3], sys.argv[4:]
    width, rgb = load(shot)

    def pixel(px, py):
        at = 3 * (py * width + px)
        return rgb[at], rgb[at + 1], rgb[at + 2]

    def dark(p):
        return p[0] < 90 and p[1] < 90 and p[2] < 90

    def red(p):  # the selection's highlight, (0.8, 0.3, 0.2)
        return p[0] > 170 and p[1] < 110 and p[2] < 90

    def box(points):
        if not points:
            return "none"
        return "%d %d %d %d" % (min(p[0] for p in points), min(p[1] for p in points),
                                max(p[0] for p in points), max(p[1] for p in points))

    area = [(px, py) for py in range(y, y + h) for px in range(x, x + w)]
    if command == "dark_box":
        print(box([p for p in area if dark(pixel(*p))]))
    elif command == "shape_box":
        marked = {p for p in area if dark(pixel(*p)) or red(pixel(*p))}
        best = []
        while marked:
            todo = [marked.pop()]
            patch = []
            while todo:
                px, py = todo.pop()
                patch.append((px, py))
                for dx in (-1, 0, 1):
                    for dy in (-1, 0, 1):
                        n = (px + dx, py + dy)
                        if n in marked:
                            marked.remove(n)
                            todo.append(n)
            if len(patch) > len(best):
                best = patch
        print(box(best))
    elif command == "count":
        r, g, b, t = (int(v) for v in args)
        print(sum(1 for p in area if all(abs(c - want) <= t for c, want in zip(pixel(*p), (r, g, b)))))
    elif command == "run":
        px, y0, y1 = (int(v) for v in args)
        best = run = 0
        for py in range(y0, y1 + 1):
            run = run + 1 if dark(pixel(px, py)) else 0
            best = max(best, run)
        print(best)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
