# Reads float32 bit patterns (hex, one a line) and prints numpy's float16 bits of each.
import sys
import numpy as np

for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    f = np.array([int(line, 16)], dtype=np.uint32).view(np.float32)
    with np.errstate(over="ignore", invalid="ignore"):
        h = f.astype(np.float16).view(np.uint16)[0]
    print("%04x" % h)
