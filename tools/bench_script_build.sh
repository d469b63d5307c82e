#!/bin/bash
# Benchmark (not part of the test run): boxes built by a pushbuild script into the 3D page of a
# running studio (the real request path: socket, request host, script, page) against the same
# boxes made and linked into the page by C++ (`app_script_build_bench --cpp N`, the studio started
# in one process). For each count it prints the time of each path, the time per box and the ratio;
# the goal is a ratio of at most 3 and a time per box that stays flat as the count grows. A fresh
# studio (own Xvfb display, home and runtime folders) builds each count, so every build starts
# from an empty page. Never fails on a figure.
#   tools/bench_script_build.sh [build folder] [counts...]   (default counts: 1000 10000 60000)
set -u
E2E_NAME=bench-script-build
BUILD_ARG=${1:-build}
shift || true
COUNTS=("$@")
[ ${#COUNTS[@]} -gt 0 ] || COUNTS=(1000 10000 60000)
for n in "${COUNTS[@]}"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "bench_script_build: a count is a number of boxes, 1 or more (not '$n')" >&2; exit 2; }
done
source "$(dirname "$0")/e2e_session.sh" "$BUILD_ARG"
trap end_session EXIT
BENCH="$BUILD/app/app_script_build_bench"
[ -x "$BENCH" ] || { echo "bench_script_build: build the target app_script_build_bench first" >&2; exit 1; }

printf '%-8s %12s %12s %12s %12s  %s\n' boxes script_ms cpp_ms script_us/box cpp_us/box "ratio (goal: 3 x at most)"
for n in "${COUNTS[@]}"; do
  # The boxes in rows of 100 on the floor, 10 units apart.
  cat >"$OUT/build.lua" <<EOF
local v = View(1)
for i = 0, $n - 1 do
  local x, z = (i % 100) * 10, (i // 100) * 10
  v:addAtom(Atom('BOX3D', {x, 0, z}, {8, 8, 8}))
end
EOF
  start_studio
  # pushbuild as a user runs it, bounded as every request of the session is (a studio that takes
  # the request and never answers must not hold the benchmark for ever): timeout, a small program,
  # is the only process added; the session's wrapper (env and a shell) is not on the timed path.
  # Microseconds of the shell's own clock, read with no process started.
  t0=${EPOCHREALTIME/[.,]/}
  (export "${SESSION_VARIABLES[@]}"; exec timeout -k 5 $((5 * E2E_WAIT)) "$PUSHBUILD" "$OUT/build.lua") >"$OUT/push-$n.log" 2>&1
  t1=${EPOCHREALTIME/[.,]/}
  grep -q 'compile end' "$OUT/push-$n.log" || echo "bench_script_build: no reply for $n boxes (see $OUT/push-$n.log)" >&2
  session_kill "$STUDIO"
  wait "$STUDIO" 2>/dev/null
  STUDIO=
  script_ms=$(((t1 - t0) / 1000))
  cpp_ms=$(env QT_QPA_PLATFORM=offscreen DISPLAY= "${ENVS[@]}" "$BENCH" --cpp "$n" 2>/dev/null | awk '/^cpp_ms/ { print $2 }')
  awk -v n="$n" -v s="$script_ms" -v c="${cpp_ms:-0}" 'BEGIN {
    printf "%-8d %12.0f %12.1f %12.1f %12.2f  ratio %.2f x (goal: 3 x)\n", n, s, c, 1000 * s / n, 1000 * c / n, (c > 0 ? s / c : 0) }'
done
