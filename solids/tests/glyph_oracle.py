# Areas and advances of glyphs by fontTools, for the 3D text tests.
# Argument: the font file. Input: one Unicode code point per line. Output per code point, in em
# units: the area of the outline flattened as the font capture flattens it (each quadratic piece
# sampled at t = 0.25, 0.5, 0.75, 1), the exact area of the curved outline, and the advance width.
import sys

from fontTools.pens.areaPen import AreaPen
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


class FlatteningPen(BasePen):
    def __init__(self, glyphSet, out):
        super().__init__(glyphSet)
        self.out = out

    def _moveTo(self, p):
        self.out.moveTo(p)

    def _lineTo(self, p):
        self.out.lineTo(p)

    def _qCurveToOne(self, c, e):
        s = self._getCurrentPoint()
        for t in (0.25, 0.5, 0.75, 1.0):
            u = 1 - t
            self.out.lineTo((u * u * s[0] + 2 * u * t * c[0] + t * t * e[0], u * u * s[1] + 2 * u * t * c[1] + t * t * e[1]))

    def _curveToOne(self, c1, c2, e):
        raise SystemExit("cubic outlines are not expected in a TrueType face")

    def _closePath(self):
        self.out.closePath()

    def _endPath(self):
        self.out.endPath()


font = TTFont(sys.argv[1])
upm = font["head"].unitsPerEm
cmap = font.getBestCmap()
glyphs = font.getGlyphSet()
hmtx = font["hmtx"]
for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    name = cmap.get(int(line), ".notdef")
    flat = AreaPen(glyphs)
    glyphs[name].draw(FlatteningPen(glyphs, flat))
    exact = AreaPen(glyphs)
    glyphs[name].draw(exact)
    print(abs(flat.value) / upm / upm, abs(exact.value) / upm / upm, hmtx[name][0] / upm)
