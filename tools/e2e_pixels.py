#!/usr/bin/python3
"""Questions the end-to-end scripts ask about a screenshot's pixels, inside an area of the screen.

    e2e_pixels.py AREA COMMAND SHOT [ARGS]      AREA as WxH+X+Y; coordinates are screen pixels

    dark_box              bounding box "x0 y0 x1 y1" of the dark pixels (each channel < 90), or "none"
    shape_box             the same for the largest 8-connected patch of dark or highlight-red pixels
                          (a drawn outline, selected or not), or "none"
    red_box               bounding box "x0 y0 x1 y1" of a red surface's pixels, or "none": those
                          whose red stands above green and blue by half as much as it does on the
                          surface (the median over the clearly red pixels), so that an edge counts
                          where it covers half a pixel, whether the picture smooths its edges or not
    count R G B TOL       the number of pixels of that colour (each channel within TOL)
    run X Y0 Y1           the longest run of dark pixels in column X between rows Y0 and Y1
    primaries             the numbers of saturated red, green and blue pixels (that channel above
                          120 and four times each other one: not the handles' softer red or blue)
    holds PICTURE         the smallest mean difference (0 to 255) between PICTURE and a place of
                          the area of its size (the window showing the picture it saved or copied)
    dashes X0 X1 Y0 Y1    along the row between Y0 and Y1 with the most dark pixels in columns X0
                          to X1: the lengths of its dark and light runs in turn, from the first
                          dark pixel to the last ("none" when the row has none)

Debian's python3 with numpy (tools/deps.sh): the checks ask these questions in their polls, and a
loop over each pixel in Python took a second of processor time a question.
"""
import subprocess
import sys

import numpy


def load(path):
    """The screenshot as an array of rows of (r, g, b) bytes."""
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
    width, height = int(fields[1]), int(fields[2])
    rgb = numpy.frombuffer(data, dtype=numpy.uint8, count=3 * width * height, offset=at + 1)
    return rgb.reshape(height, width, 3).astype(numpy.int16)


def main():
    w, h, x, y = (int(v) for v in sys.argv[1].replace("x", " ").replace("+", " ").split())
    command, shot, args = sys.argv[2], sys.argv[3], sys.argv[4:]
    image = load(shot)

    def dark(p):
        return (p[..., 0] < 90) & (p[..., 1] < 90) & (p[..., 2] < 90)

    def red(p):  # the selection's highlight, (0.8, 0.3, 0.2)
        return (p[..., 0] > 170) & (p[..., 1] < 110) & (p[..., 2] < 90)

    def box(mask):
        rows, columns = numpy.nonzero(mask)
        if rows.size == 0:
            return "none"
        return "%d %d %d %d" % (x + columns.min(), y + rows.min(), x + columns.max(), y + rows.max())

    height, width = image.shape[:2]
    if x < 0 or y < 0 or x + w > width or y + h > height:
        sys.exit("the area %s is outside the %dx%d screenshot" % (sys.argv[1], width, height))
    area = image[y:y + h, x:x + w]
    if command == "dark_box":
        print(box(dark(area)))
    elif command == "shape_box":
        from scipy import ndimage
        labels, count = ndimage.label(dark(area) | red(area), structure=numpy.ones((3, 3), dtype=int))
        if count == 0:
            print("none")
        else:
            sizes = numpy.bincount(labels.ravel())
            sizes[0] = 0
            print(box(labels == sizes.argmax()))
    elif command == "red_box":
        lead = numpy.minimum(area[..., 0] - area[..., 1], area[..., 0] - area[..., 2])
        clear = lead > 60
        if not clear.any():
            print("none")
        else:
            print(box(lead * 2 >= numpy.median(lead[clear])))
    elif command == "count":
        r, g, b, t = (int(v) for v in args)
        near = numpy.abs(area - numpy.array([r, g, b], dtype=numpy.int16)) <= t
        print(int(near.all(axis=2).sum()))
    elif command == "primaries":
        counts = []
        for c in range(3):
            others = [k for k in range(3) if k != c]
            strong = (area[..., c] > 120) & (area[..., c] > 4 * area[..., others[0]]) & \
                     (area[..., c] > 4 * area[..., others[1]])
            counts.append(str(int(strong.sum())))
        print(" ".join(counts))
    elif command == "holds":
        picture = load(args[0])
        ph, pw = picture.shape[:2]
        best = 256.0
        for dy in range(0, h - ph + 1):
            for dx in range(0, w - pw + 1):
                best = min(best, float(numpy.abs(area[dy:dy + ph:4, dx:dx + pw:4] - picture[::4, ::4]).mean()))
        if best < 256:
            print("%.2f" % best)
        else:
            print("none")
    elif command == "run":
        px, y0, y1 = (int(v) for v in args)
        if not (0 <= px < width and 0 <= y0 <= y1 < height):
            sys.exit("the column %d from %d to %d is outside the %dx%d screenshot" % (px, y0, y1, width, height))
        best = run = 0
        for is_dark in dark(image[y0:y1 + 1, px]):
            run = run + 1 if is_dark else 0
            best = max(best, run)
        print(best)
    elif command == "dashes":
        x0, x1, y0, y1 = (int(v) for v in args)
        if not (0 <= x0 <= x1 < width and 0 <= y0 <= y1 < height):
            sys.exit("the rows %d to %d from %d to %d are outside the %dx%d screenshot" % (y0, y1, x0, x1, width, height))
        rows = dark(image[y0:y1 + 1, x0:x1 + 1])
        row = rows[rows.sum(axis=1).argmax()]
        on = numpy.nonzero(row)[0]
        if on.size == 0:
            print("none")
            return
        row = row[on.min():on.max() + 1]
        edges = numpy.nonzero(row[1:] != row[:-1])[0] + 1
        bounds = numpy.concatenate(([0], edges, [row.size]))
        print(" ".join(str(int(b - a)) for a, b in zip(bounds[:-1], bounds[1:])))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
