# Widest line of each text (hex-coded UTF-8 arguments after the font file and face index), in em
# units, from the font file's own advance widths: the independent check of the text block width.
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True)
units = font["head"].unitsPerEm
cmap = font.getBestCmap()
advances = font["hmtx"]
for argument in sys.argv[3:]:
    text = bytes.fromhex(argument).decode("utf-8")
    widest = 0
    for line in text.replace("\r\n", "\r").split("\r"):
        widest = max(widest, sum(advances[cmap.get(ord(c), ".notdef")][0] for c in line))
    print(repr(widest / units))
