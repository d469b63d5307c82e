#!/usr/bin/python3
"""Independent expected values for the tools library's tests, written one case a line.

Shares no code with the library: the hash is computed with Python integers, the Windows-1252
conversions come from Python's codec (checked against iconv's CP1252), command lines from subprocess.list2cmdline, and the clock
from time.time_ns.

Lines (fields separated by a tab, texts as hex of their bytes):
  hash <hex text> <value>
  cp1252 <hex utf-8> <hex windows-1252>
  cmdline <hex line> <hex word> <hex word> ...
  filetime <100-ns units since 1601 now>
"""
import random
import subprocess
import sys
import time


def text_hash(data: bytes) -> int:
    h = 0
    for b in data.split(b"\0")[0]:
        if 97 <= b <= 122:
            b -= 32
        if b >= 128:
            b -= 256  # signed char
        h = (b + h * 65599) % (1 << 32)
    return h


def hexs(data: bytes) -> str:
    return data.hex() or "-"


def main() -> None:
    rng = random.Random(20261217)
    out = []
    fixed = [b"", b"abc", b"ABC", b"a\0bc", bytes([0xE9, 0x41]), b"Hello, World!"]
    for _ in range(200):
        fixed.append(bytes(rng.randrange(1, 256) for _ in range(rng.randrange(0, 40))))
    for data in fixed:
        out.append(f"hash\t{hexs(data)}\t{text_hash(data)}")

    # Every defined character of Windows-1252, one at a time and in random runs. The table is
    # Python's codec, checked once against iconv's CP1252: the same characters for every byte
    # Python defines, and the same bytes refused.
    defined = []
    undefined = []
    for b in range(1, 256):
        try:
            defined.append(bytes([b]).decode("cp1252"))
        except UnicodeDecodeError:
            undefined.append(b)
    table = "".join(defined).encode("cp1252")
    by_iconv = subprocess.run(["iconv", "-f", "CP1252", "-t", "UTF-8"], input=table, capture_output=True, check=True)
    if by_iconv.stdout != "".join(defined).encode("utf-8"):
        sys.exit("iconv's CP1252 table differs from Python's")
    for b in undefined:
        refused = subprocess.run(["iconv", "-f", "CP1252", "-t", "UTF-8"], input=bytes([b]), capture_output=True)
        if refused.returncode == 0:
            sys.exit(f"iconv defines byte {b:#x}, which Python's CP1252 leaves out")
    samples = ["".join(defined[i:i + 16]) for i in range(0, len(defined), 16)]
    for _ in range(100):
        samples.append("".join(rng.choice(defined) for _ in range(rng.randrange(0, 30))))
    for text in samples:
        out.append(f"cp1252\t{hexs(text.encode('utf-8'))}\t{hexs(text.encode('cp1252'))}")

    # Argument lists whose command line must split back into them. The first word is the
    # program's name, which the runtime reads without escapes: it gets no quotes and no trailing
    # backslash when it needs quoting.
    alphabet = ['a', 'b', ' ', '\t', '"', '\\', ';', '|', '$', '(', ')', '&', '`', "'", '*', 'é']
    lists = [["prog"], ["prog", ""], ["prog", "a b"], ["prog", 'say "hi"'], ["prog", "a\\\\b\\"],
             ["C:\\Program Files\\x.exe", "$(rm -rf /)", "a;b|c"], ["prog", "\\\"", "\\\\\""]]
    for _ in range(300):
        first = "".join(rng.choice([c for c in alphabet if c not in '"\t']) for _ in range(rng.randrange(1, 8)))
        if (" " in first) and first.endswith("\\"):
            first += "x"
        words = [first] + ["".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 10)))
                           for _ in range(rng.randrange(0, 5))]
        lists.append(words)
    for words in lists:
        line = subprocess.list2cmdline(words)
        fields = [hexs(w.encode("utf-8")) for w in words]
        out.append("cmdline\t" + hexs(line.encode("utf-8")) + "\t" + "\t".join(fields))

    out.append(f"filetime\t{time.time_ns() // 100 + 116444736000000000}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
