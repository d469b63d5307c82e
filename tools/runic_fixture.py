#!/usr/bin/env python3
"""Legacy RUNIC3D records, as the old program wrote them, for the end-to-end check and the fuzz seeds.

  runic_fixture.py document IN.320 OUT.320   puts a legacy element in the place of every box named
                                             RUNIC-<slot> of a project the studio saved (see SLOTS)
                                             (and each slot's record beside OUT, OUT.<slot>.record)
  runic_fixture.py holds FILE RECORD         succeeds when FILE holds the record's bytes as they are
  runic_fixture.py record SLOT OUT           writes the record of one slot alone
  runic_fixture.py seeds FOLDER              writes the fuzz target's seed records

Element lists hold records one after the other with no length or count, so a record of another
length can take a box's place as it stands.
"""
import struct
import sys

ATOM_BOX3D = 11
ATOM_RUNIC3D = 22
HEADER_VERSION = 56
COLOUR_TAG = 106


def text(s):
    raw = s.encode("cp1252")
    assert len(raw) < 255
    return bytes([len(raw)]) + raw


def header(type_id, name=""):
    # type id, version, class word, name, turn angle, no free text
    return struct.pack("<iBI", type_id, HEADER_VERSION, 0) + text(name) + struct.pack("<d", 0.0) + b"\0"


def default_colour():
    return struct.pack("<B4BIf", COLOUR_TAG, 128, 128, 128, 255, 0, 1.0) + bytes(12)


def matrix(values):
    return b"d" + struct.pack("<16d", *values)


def identity():
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def runic(word, block, placement, colour, legacy=0, marker=5):
    return (header(ATOM_RUNIC3D) + colour + bytes([marker]) + matrix(placement) + struct.pack("<i", legacy) +
            text(word) + struct.pack("<I", len(block)) + block)


def corpus_block(flags, first, second, schema, size=64):
    block = bytearray(size)
    struct.pack_into("<iiff f", block, 0, 1280, flags, first, 0.0, second)
    raw = schema.encode("cp1252")[: size - 20]
    block[20:20 + len(raw)] = raw
    return bytes(block)


def window_block(w, h):
    return struct.pack("<ii ff", 0, 0, w, h)


# The slots of the end-to-end document: word, block and the legacy placement's scale (the
# translation is the box's own).
SLOTS = {
    # a cabinet body of 0.6 x 0.8 x 0.55 m (x 100 once replaced), panels 1.9 and 0.8
    "A": ("CORPUS50", corpus_block(17, 1.9, 0.8, "2 3"), (0.6, 0.8, 0.55)),
    # a window 1.2 x 1.4 m, 0.1 deep; the word in lower case
    "B": ("fenetre50", window_block(1.2, 1.4), (100, 100, 10)),
    # a word nobody converts: kept, written back as it was read
    "C": ("OLDWORD", bytes(range(40)), (1, 1, 1)),
    # a window without its block: kept
    "D": ("FENETRE50", b"", (1, 1, 1)),
}


def slot_record(slot, colour, translation):
    word, block, scale = SLOTS[slot]
    placement = identity()
    placement[0], placement[5], placement[10] = scale
    placement[12:15] = translation
    return runic(word, block, placement, colour, legacy=3)


def replace_boxes(data):
    out = bytearray(data)
    done = []
    for slot in sorted(SLOTS):
        name = text("RUNIC-" + slot)
        at = out.find(name)
        if at < 9:
            raise SystemExit("no box named RUNIC-%s in the document" % slot)
        start = at - 9
        type_id, version, _ = struct.unpack_from("<iBI", out, start)
        if type_id != ATOM_BOX3D or version != HEADER_VERSION:
            raise SystemExit("RUNIC-%s is not a box record (type %d, version %d)" % (slot, type_id, version))
        p = at + len(name) + 8
        if out[p] != 0:
            raise SystemExit("RUNIC-%s has a free text" % slot)
        p += 1
        colour = bytes(out[p:p + 25])
        p += 25
        if out[p] != ord("d"):
            raise SystemExit("RUNIC-%s: unexpected matrix form" % slot)
        m = struct.unpack_from("<16d", out, p + 1)
        p += 129 + 8  # the matrix, then the box's flags and chamfer
        record = slot_record(slot, colour, m[12:15])
        out[start:p] = record
        done.append((slot, record))
    return bytes(out), done


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "document":
        data = open(sys.argv[2], "rb").read()
        result, done = replace_boxes(data)
        open(sys.argv[3], "wb").write(result)
        for slot, record in done:
            open("%s.%s.record" % (sys.argv[3], slot), "wb").write(record)
        print("replaced", " ".join(slot for slot, _ in done))
    elif len(sys.argv) == 4 and sys.argv[1] == "holds":
        data, record = open(sys.argv[2], "rb").read(), open(sys.argv[3], "rb").read()
        sys.exit(0 if record in data else 1)
    elif len(sys.argv) == 4 and sys.argv[1] == "record":
        open(sys.argv[3], "wb").write(slot_record(sys.argv[2], default_colour(), (0, 0, 0)))
    elif len(sys.argv) == 3 and sys.argv[1] == "seeds":
        folder = sys.argv[2]
        for slot in SLOTS:
            open("%s/seed-%s-%s" % (folder, slot.lower(), SLOTS[slot][0].lower()), "wb").write(
                slot_record(slot, default_colour(), (1, 2, 3)))
        open(folder + "/seed-full-block", "wb").write(
            runic("X", bytes(i % 251 for i in range(2048)), identity(), default_colour()))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
