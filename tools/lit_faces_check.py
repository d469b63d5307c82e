#!/usr/bin/python3
"""Judges a screenshot of a lit 3D view showing elements apart from each other: no element shows
faces that the light reaches as black.

  lit_faces_check.py PICTURE.png COUNT [DARK_LIMIT]

The view's background is the picture's most common colour; the view is the box of the largest
piece of that colour. Within it, every pixel of another colour belongs to an element; pixels a
few apart are joined (3D text's letters, a cabinet's panels), and each piece of at least 150 pixels is one
element (lines are not: pieces under 8 pixels across, or filling under 8 % of their box). An
element fails when more than DARK_LIMIT (default 0.2) of its pixels are near black: every channel
below a third of the picture's bright level (the 99th percentile of the elements' brightest
channel), what ambient light alone gives. A curved surface's rim, where the light grazes it, stays
well under the limit; a face turned the wrong way, lit by the ambient light alone, is dark whole.
Prints one line per element (its box on the screen, pixels, the share near black) and exits 1 when one fails or the picture holds another number of elements than COUNT.
"""
import os
import sys

import numpy
from scipy import ndimage

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_pixels  # noqa: E402


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 0.2
    rgb = e2e_pixels.load(path).astype(numpy.uint8)
    packed = (rgb[:, :, 0].astype(numpy.int32) << 16) | (rgb[:, :, 1].astype(numpy.int32) << 8) | rgb[:, :, 2]
    values, counts = numpy.unique(packed, return_counts=True)
    background = values[numpy.argmax(counts)]
    # The view: the box of the largest piece of background (the window's bars hold their own).
    # The axes' dotted lines cross the view: closed over first.
    pieces_of_background, _ = ndimage.label(ndimage.binary_closing(packed == background, iterations=2))
    sizes = numpy.bincount(pieces_of_background.ravel())
    sizes[0] = 0
    ys, xs = numpy.nonzero(pieces_of_background == numpy.argmax(sizes))
    top, bottom, left, right = ys.min(), ys.max(), xs.min(), xs.max()
    view = rgb[top:bottom + 1, left:right + 1].astype(numpy.int32)
    bg = numpy.array([(background >> 16) & 255, (background >> 8) & 255, background & 255])
    # A few pixels in from the view's border: its frame is not an element.
    element = numpy.abs(view - bg).max(axis=2) > 24
    element[:4, :] = element[-4:, :] = False
    element[:, :4] = element[:, -4:] = False
    # Lines a pixel wide (the axes, a construction line) are no elements.
    element = ndimage.binary_opening(element)
    # Near black: below a third of the picture's bright level (what the light gives the elements'
    # colour where it falls straight), a face the light only passes by (ambient light alone).
    brightest = numpy.percentile(view[element].max(axis=1), 99) if element.any() else 255
    dark_level = brightest / 3
    labels, found = ndimage.label(ndimage.binary_dilation(element, iterations=4))
    good = True
    pieces = []
    for index, box in enumerate(ndimage.find_objects(labels), start=1):
        if box is None:
            continue
        mine = (labels[box] == index) & element[box]
        pixels = int(mine.sum())
        # Lines (the axes, a construction line) are no elements: thin, or a sparse diagonal.
        height, width = mine.shape
        if pixels < 150 or min(height, width) < 8 or pixels < 0.08 * height * width:
            continue
        dark = float((view[box][mine].max(axis=1) < dark_level).mean())
        pieces.append((box[1].start + left, box[0].start + top, box[1].stop + left, box[0].stop + top, pixels, dark))
    pieces.sort(key=lambda p: (p[1] // 40, p[0]))
    for x0, y0, x1, y1, pixels, dark in pieces:
        verdict = "ok" if dark <= limit else "WRONG: black faces"
        good = good and dark <= limit
        print(f"element at ({x0}, {y0})-({x1}, {y1}): {pixels} pixels, {dark:.3f} near black: {verdict}")
    if len(pieces) != count:
        print(f"{path}: {len(pieces)} elements seen, {count} expected: WRONG")
        good = False
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
