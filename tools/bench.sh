#!/usr/bin/env bash
# Builds every benchmark (the programs named *_bench of the folders' bench/ and of app/), runs each
# once and prints one table of what they measure: every ratio with its goal, and the figures of
# those that report no ratio. Not part of the test run; it never fails on a figure (only when a
# benchmark cannot be built).
#   tools/bench.sh [build folder] [name filter]
# The build folder (default build/, configured RelWithDebInfo when new) is built with the
# benchmarks on; the filter (a grep pattern) keeps only the benchmarks whose name matches it.
# Each benchmark's full output goes to <build folder>/bench-logs/<name>.log.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build}")
filter=${2:-.}
if [ ! -f "$build/build.ninja" ]; then
  bash "$top/tools/build.sh" "$(realpath --relative-to="$top" "$build")" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMODELITH_BENCHMARKS=ON --target modelith || exit 1
fi
grep -q '^MODELITH_BENCHMARKS:BOOL=ON' "$build/CMakeCache.txt" || cmake "$build" -DMODELITH_BENCHMARKS=ON >/dev/null || exit 1
mapfile -t names < <(ninja -C "$build" -t targets all | grep -o '^[A-Za-z0-9_]*_bench:' | tr -d : |
  grep -v '^cmake_' | grep -e "$filter" | sort -u)
[ "${#names[@]}" -gt 0 ] || { echo "bench: no benchmark matches $filter" >&2; exit 1; }
targets=()
for n in "${names[@]}"; do targets+=(--target "$n"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" >"$build/bench-build.log" 2>&1 || {
  tail -n 40 "$build/bench-build.log"; echo "bench: the benchmarks did not build" >&2; exit 1; }

# The outside renderers some benchmarks measure against (installed here only, never for the tests).
bash "$top/tools/bench_peers.sh"

logs="$build/bench-logs"
mkdir -p "$logs"
# Drawing benchmarks make their own headless contexts; those that open windows get none.
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
echo "bench: ${#names[@]} benchmarks, one after the other (load: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
for n in "${names[@]}"; do
  exe=$(find "$build" -name "$n" -type f -executable -not -path '*/CMakeFiles/*' | head -1)
  rm -f "$logs/$n.json"
  if ldd "$exe" 2>/dev/null | grep -q libbenchmark; then
    "$exe" --benchmark_out="$logs/$n.json" --benchmark_out_format=json >"$logs/$n.log" 2>&1
  else
    "$exe" >"$logs/$n.log" 2>&1
  fi
  echo "bench: $n done (exit $?)" >&2
done

python3 - "$logs" "${names[@]}" <<'EOF'
import json, os, re, sys

logs, names = sys.argv[1], sys.argv[2:]
# Goals of the ratios whose programs do not print them: (program, benchmark name prefix, counter).
GOALS = {
    ("app_bench", "StartToFirstPaint", "ratio"): "<= 1.5",
    ("core_bench", "BM_StreamToPlainRatio/0", "ratio"): ">= 1.0",
    ("core_bench", "BM_StreamToPlainRatio/1", "ratio"): ">= 0.8",
    # Retired: the element method call through the C __index against a plain Lua table is shown
    # for information only.
    ("script_bench", "BM_ElementMethodAgainstPlainTable", "speed_ratio"): "none (retired)",
    ("pages_clipboard_bench", "", "ratio"): ">= 0.8",
    ("pages_page2d_bench", "", "ratio"): ">= 0.5",
    ("pages_pick_bench", "", "ratio"): ">= 0.5",
    ("pages_view3d_undo_bench", "", "ratio"): ">= 0.5",
    ("scripted_bench", "ScriptedAgainstDirect", "ratio"): ">= 0.5",
    ("rt_photon_link_bench", "", "ratio"): ">= 0.5",
    ("mdlt_osp_bench", "BM_BareEmbree", "ratio"): ">= 0.85",
    ("mdlt_osp_bench", "BM_BareEmbree", "cpu_ratio"): ">= 0.85",
    ("OGL_bench", "ObjExportScanAgainstShuffled", "ratio_scan_to_shuffled"): "<= 2",
    ("script_bench", "BM_GeoOffsetOutline", "geo_over_shapely"): "<= 3",
    ("scripted_draw_bench", "DrawnAgainstPlain", "shaded_ratio"): ">= 0.7",
    ("scripted_draw_bench", "DrawnAgainstPlain", "counted_ratio"): ">= 0.7",
}
# A ratio that no issue has given a goal yet says so, rather than a bare dash.
NO_GOAL = "none set"
RATIO = re.compile(r"ratio|_over_|_to_")

def goal_of(program, bench, counter):
    for (p, prefix, c), goal in GOALS.items():
        if p == program and c == counter and bench.startswith(prefix):
            return goal
    return NO_GOAL

def number(v):
    return "%.3g" % v if abs(v) < 1000 else "%.0f" % v

rows = []  # (program, what, value, goal)
for program in names:
    path = os.path.join(logs, program + ".json")
    log = os.path.join(logs, program + ".log")
    text = open(log, errors="replace").read() if os.path.exists(log) else ""
    data = None
    if os.path.exists(path):
        try:
            data = json.load(open(path))
        except ValueError:
            data = {"benchmarks": []}
    # Lines the program prints itself (not Google Benchmark's table rows, which start with a name).
    table = tuple(b.get("name", "") for b in (data or {}).get("benchmarks", []))
    printed = [l.strip() for l in text.splitlines()
               if re.search(r"\bratio\b", l) and not (table and l.startswith(table)) and not l.lstrip().startswith("{")]
    for line in printed:
        # The figure after the word "ratio": the first number standing on its own (not the digits
        # of a name such as LUA3D, nor "ratio" inside another word), an "x" after it allowed.
        m = re.search(r"\bratio\b[^()]*?(?<![A-Za-z0-9_.])([0-9]+(?:\.[0-9]+)?)(?:x\b|(?![A-Za-z0-9_]))", line)
        g = re.search(r"\(goal:?\s*([^)]*)\)", line) or re.search(r"goal:?\s*([^;)]*)", line)
        what = re.sub(r"\s*\(goal[^)]*\)", "", line)
        rows.append((program, what, m.group(1) if m else "", g.group(1).strip() if g else NO_GOAL))
    if data is not None:
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b.get("name", ""))
            # A benchmark run several times reports the statistics of its counters over the runs:
            # the median (which a goal holds for) and the spread (cv) are shown, named so.
            aggregate = b.get("aggregate_name", "") if b.get("run_type") == "aggregate" else ""
            if b.get("error_occurred"):
                rows.append((program, name, "error: " + b.get("error_message", ""), "-"))
                continue
            known = {"name", "run_name", "run_type", "family_index", "per_family_instance_index", "repetitions",
                     "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
                     "items_per_second", "bytes_per_second", "aggregate_name", "aggregate_unit", "label"}
            ratios = [k for k in b if k not in known and RATIO.search(k) and isinstance(b[k], (int, float))]
            for k in ratios:
                if aggregate and aggregate not in ("median", "cv"):
                    continue
                if aggregate:
                    goal = goal_of(program, name, k) if aggregate == "median" else "-"
                    rows.append((program, name + "_" + aggregate + " " + k, number(b[k]), goal))
                else:
                    rows.append((program, name + " " + k, number(b[k]), goal_of(program, name, k)))
            if not ratios and not printed:
                seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[b.get("time_unit", "ns")]
                unit = next(u for u, f in (("s", 1), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)) if seconds >= f or u == "ns")
                figure = "%s %s per iteration" % (number(seconds / {"s": 1, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[unit]), unit)
                if "items_per_second" in b:
                    figure += ", %.3g items/s" % b["items_per_second"]
                if "bytes_per_second" in b:
                    figure += ", %s MB/s" % number(b["bytes_per_second"] / 1e6)
                rows.append((program, name, figure, "-"))
    elif not printed:
        lines = [l.strip() for l in text.splitlines() if l.strip()]
        for line in lines[-6:] or ["(no output)"]:
            rows.append((program, line, "", "-"))

widths = [max(len(r[i]) for r in rows + [("program", "measure", "value", "goal")]) for i in range(4)]
widths[1] = min(widths[1], 110)
fmt = "%%-%ds  %%-%ds  %%%ds  %%s" % (widths[0], widths[1], min(widths[2], 40))
print(fmt % ("program", "measure", "value", "goal"))
print(fmt % ("-" * widths[0], "-" * widths[1], "-" * min(widths[2], 40), "----"))
for p, what, value, goal in rows:
    print(fmt % (p, what[:110], value, goal))
EOF
