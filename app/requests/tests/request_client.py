"""A sender written apart from the studio's own code: frames built by hand from the protocol's layout.

Usage: request_client.py SOCKET CODE:TEXT ...   (TEXT may hold \\0 for a zero byte)
Prints one line per request: the reply's result and its text in Python's repr.
"""
import socket
import struct
import sys


def exchange(path, code, data):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(path)
        s.sendall(struct.pack("<4sIQI", b"MDRQ", code, 4242, len(data)) + data)
        header = b""
        while len(header) < 12:
            part = s.recv(12 - len(header))
            if not part:
                return None
            header += part
        magic, result, size = struct.unpack("<4siI", header)
        assert magic == b"MDRP", magic
        body = b""
        while len(body) < size:
            part = s.recv(size - len(body))
            assert part, "reply cut short"
            body += part
        return result, body


def main():
    path = sys.argv[1]
    for arg in sys.argv[2:]:
        code, _, text = arg.partition(":")
        data = text.replace("\\0", "\0").encode("utf-8")
        answer = exchange(path, int(code), data)
        if answer is None:
            print("closed")
        else:
            print(answer[0], repr(answer[1].decode("utf-8", "replace")))
        sys.stdout.flush()


main()
