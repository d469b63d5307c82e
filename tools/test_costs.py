#!/usr/bin/env python3
"""Writes cmake/test-costs.txt, the suites and end-to-end checks that take longest, to start first.

    tools/test_costs.py <ctest output or CTestCostData.txt>... [--least SECONDS]

A fresh build folder has no cost data of its own, so CTest would start the tests in the order they
were added and a long suite added last (the studio's screenshots) would run alone at the end while
the other cores wait. Each test a file lists gets its time as its COST (cmake/GTestSuites.cmake);
CTest runs the costliest first and, once it has measured them itself, goes by its own figures. The
figures only order the tests: a stale file slows nothing but the order. tools/e2e.sh starts the
end-to-end checks it lists (`<name>_e2e`) first, the longest first, for the same reason. Give it a
sanitizer run's output (`bash .ci/run | tee log`: CTest's and tools/e2e.sh's lines) or a build's
Testing/Temporary/CTestCostData.txt. A run with cheap suites batched (MODELITH_TEST_BATCH, CI's
sanitizer build) names its batches "SuiteA+SuiteB+..." and times no cheap suite of its own: the
batches are left out, so remake the file from a run with MODELITH_TEST_BATCH=1 to see a suite that
grew slow among them.
"""
import argparse
import os
import re

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("inputs", nargs="+")
parser.add_argument("--least", type=float, default=1.0, help="suites faster than this are left out")
args = parser.parse_args()
costs = {}
for name in args.inputs:
    for line in open(name, encoding="utf-8", errors="replace"):
        if line.rstrip("\n") == "---":
            break  # CTestCostData.txt: the failed tests follow
        m = re.search(r"Test +#\d+: (\S+) .*? ([\d.]+) sec", line) or re.match(r"(\S+) \d+ ([\d.]+)$", line) or \
            re.match(r"e2e: (\S+) passed \((\d+) s\)", line)
        if m and "+" not in m.group(1):
            costs[m.group(1)] = max(costs.get(m.group(1), 0.0), float(m.group(2)))
rows = sorted(((c, n) for n, c in costs.items() if c >= args.least), reverse=True)
with open(os.path.join(top, "cmake", "test-costs.txt"), "w") as f:
    f.write("# <suite or end-to-end check> <seconds>: the slowest of a sanitizer run on two cores, started\n"
            "# first by CTest (cmake/GTestSuites.cmake) and tools/e2e.sh. Made by tools/test_costs.py.\n")
    for c, n in rows:
        f.write(f"{n} {c:.1f}\n")
print(f"test_costs: {len(rows)} suites")
