# B-spline points by scipy, for the SplineCurve tests.
# Input lines: "open" or "periodic", the order k, the point count n, then n x, y, z triples and the
# parameters t after a "|". Output: one line "x y z" per parameter.
# Open curves: scipy's BSpline on the clamped uniform integer knots (0 k times, 1 .. n-k,
# n-k+1 k times) at x = (n-k+1) min(t, 0.9999999), the first point below 2^-23. Periodic ones: the
# uniform basis element of order k at s = (t n - i + n) mod n for each point i.
import math
import sys

import numpy as np
from scipy.interpolate import BSpline

for line in sys.stdin:
    head, _, params = line.partition("|")
    words = head.split()
    if not words:
        continue
    kind, k, n = words[0], int(words[1]), int(words[2])
    points = np.array([float(w) for w in words[3:3 + 3 * n]]).reshape(n, 3)
    ts = [float(w) for w in params.split()]
    out = []
    if kind == "open":
        knots = [0.0] * k + [float(j - k + 1) for j in range(k, n)] + [float(n - k + 1)] * k
        spline = BSpline(np.array(knots), points, k - 1, extrapolate=False)
        for t in ts:
            if t < 2.0 ** -23:
                p = points[0]
            else:
                p = spline((n - k + 1) * min(t, 0.9999999))
            out.append(" ".join(repr(float(c)) for c in p))
    else:
        element = BSpline.basis_element(np.arange(k + 1, dtype=float), extrapolate=False)
        for t in ts:
            p = np.zeros(3)
            for i in range(n):
                s = math.fmod(t * n - i + n, n)
                w = element(s) if 0 <= s < k else 0.0
                if not np.isnan(w):
                    p += w * points[i]
            out.append(" ".join(repr(float(c)) for c in p))
    print(";".join(out))
