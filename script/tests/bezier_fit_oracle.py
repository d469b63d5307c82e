# Least-squares inner control points of a cubic Bezier along given end tangents, by numpy in double
# precision, for the Bezier fitting tests. Input lines: t1x t1y t2x t2y, then the points x y of a
# range. Output per line: alpha1 alpha2 (the distances of the inner points along t1 and t2).
import sys

import numpy as np

for line in sys.stdin:
    v = [float(w) for w in line.split()]
    if not v:
        continue
    t1, t2 = np.array(v[0:2]), np.array(v[2:4])
    p = np.array(v[4:]).reshape(-1, 2)
    chords = np.concatenate([[0.0], np.cumsum(np.hypot(*np.diff(p, axis=0).T))])
    u = chords / chords[-1]
    b0, b1, b2, b3 = (1 - u) ** 3, 3 * u * (1 - u) ** 2, 3 * u * u * (1 - u), u ** 3
    # Columns: the offsets along t1 and t2; the rest of the curve goes to the right-hand side.
    a = np.stack([np.outer(b1, t1).ravel(), np.outer(b2, t2).ravel()], axis=1)
    rhs = (p - np.outer(b0 + b1, p[0]) - np.outer(b2 + b3, p[-1])).ravel()
    alpha, *_ = np.linalg.lstsq(a, rhs, rcond=None)
    print(alpha[0], alpha[1])
