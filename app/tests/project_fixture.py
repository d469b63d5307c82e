#!/usr/bin/python3
"""An independent reader and writer of ".320" project files, written from the file's table.

  project_fixture.py read FILE       prints the envelope: version, pages (kind, name, element
                                     names of the page's group), texture flag
  project_fixture.py write DIR       writes the hand-made projects the tests open
"""
import os
import struct
import sys

MAGIC = 0x54326798


def text(name):
    b = name.encode('cp1252')
    return (bytes([len(b)]) if len(b) < 255 else b'\xff' + struct.pack('<I', len(b))) + b


def group(children, name=''):
    """A group record: header (type 1, version 56, class word, name, roty, no text), flags,
    children, int32 0."""
    head = struct.pack('<iBI', 1, 56, 0) + text(name) + struct.pack('<d', 0.0) + b'\x00'
    return head + struct.pack('<i', 0) + b''.join(children) + struct.pack('<i', 0)


def font(face='DejaVu Sans'):
    logfont = struct.pack('<5i8B', -18, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 4, 0) + face.encode().ljust(32, b'\0')
    return struct.pack('<i', 500) + logfont


def project(pages, version=9001, magic=MAGIC, current=0, fonts=1, texture_flag=True):
    b = struct.pack('<iiii', magic, version, len(pages), current) + struct.pack('<i', fonts) + font() * fonts
    for kind, name, body in pages:
        b += struct.pack('<i', kind) + text(name) + body
    if texture_flag:
        b += b'\x00'
    return b + struct.pack('<i', 0)


HAND_MADE = {
    'long_name.320': project([(3, 'A' * 300, group([group([], 'INSIDE')]))]),
    'version_5000.320': project([(3, 'Old', group([]))], version=5000, texture_flag=False),
    'version_9002.320': project([(2, 'Newer', group([]))], version=9002),
    'special.320': project([(2, 'Special', group([group([], 'KEPT')]))], version=0x50000001, texture_flag=False),
    'magic_0.320': project([(3, 'Cut', group([]))], magic=0),
    'accents.320': project([(3, 'Cuisine \u00e9t\u00e9', group([]))]),
}


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]

    def text(self):
        n = self.take('<B')
        if n == 255:
            n = self.take('<I')
        b = self.data[self.at:self.at + n]
        self.at += n
        return b.decode('cp1252')

    def group(self):
        kind, version, _ = self.take('<iBI')
        assert kind == 1 and version == 56, (kind, version)
        name = self.text()
        self.take('<d')
        if self.take('<B'):
            self.text()
        self.take('<i')  # flags
        names = []
        while True:
            (child,) = struct.unpack_from('<i', self.data, self.at)
            if child == 0:
                self.at += 4
                return name, names
            child_name, _ = self.group()
            names.append(child_name)


def read(path):
    r = Reader(open(path, 'rb').read())
    magic, version, count, current, fonts = r.take('<iiiii')
    assert magic == MAGIC, hex(magic)
    r.at += 64 * fonts
    print('version', version, 'current', current, 'fonts', fonts)
    for _ in range(count):
        kind = r.take('<i')
        name = r.text()
        _, elements = r.group()
        print('page', kind, name, '|', ' '.join(elements))
    print('textures', r.take('<B'), 'trailer', r.take('<i'), 'left', len(r.data) - r.at)


if __name__ == '__main__':
    if sys.argv[1] == 'read':
        read(sys.argv[2])
    else:
        for name, data in HAND_MADE.items():
            open(os.path.join(sys.argv[2], name), 'wb').write(data)
