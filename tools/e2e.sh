#!/usr/bin/env bash
# Runs every end-to-end check (tools/*_e2e.sh) against the programs of one build folder, several
# at once. Each check starts its own Xvfb display with its own home and runtime folders
# (tools/e2e_session.sh) and writes into its own folder under the output folder. A check that exits
# non-zero or outlives its time limit fails the run; its log and the end of its studio's log are
# printed.
#   tools/e2e.sh [build folder] [output folder]
# MODELITH_E2E_JOBS (default: two more than the number of cores, the checks mostly wait; twice as
# many sanitizer studios as cores, each drawing with the software GL driver's threads, slowed
# every check to twice its time on a large machine) run at once, each
# within MODELITH_E2E_SECONDS (default 900). The output folder (default a new one in /tmp) is kept.
# Against a sanitizer build, a sanitizer report in a studio's log fails its check too (leaks are
# left to the unit tests: the studio is ended by a signal).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$top/build}")
out=$(realpath -m "${2:-$(mktemp -d /tmp/modelith-e2e.XXXXXX)}")
jobs=${MODELITH_E2E_JOBS:-$(($(nproc) + 2))}
# The GL driver's thread-local storage confuses the sanitizer's interception of its lookup.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:intercept_tls_get_addr=0}
limit=${MODELITH_E2E_SECONDS:-900}
# The software GL driver compiles the shaders of each context without LLVM's optimisation passes
# (unless GALLIVM_PERF is set, also to nothing): they cost more than the small frames a check draws,
# and the pictures are the same. Only the checks run so: a benchmark sourcing the session does not.
export GALLIVM_PERF=${GALLIVM_PERF-nopt}
for p in modelith mdlt_rt mdlt_cut pushbuild/pushbuild echoport lib/modelith/Vectrel.so; do
  [ -e "$build/$p" ] || { echo "e2e: no $build/$p (build the programs first)" >&2; exit 1; }
done
mkdir -p "$out"
# The checks cmake/test-costs.txt lists start first, the longest first (tools/test_costs.py): one
# long check started last would run alone at the end. The others follow in name order.
mapfile -t scripts < <(
  for script in "$top"/tools/*_e2e.sh; do
    name=$(basename "$script" .sh)
    cost=$(awk -v n="$name" '$1 == n { print $2; exit }' "$top/cmake/test-costs.txt" 2>/dev/null)
    echo "${cost:-0} $script"
  done | sort -s -k1,1 -g -r | cut -d' ' -f2-)
echo "e2e: ${#scripts[@]} checks, $jobs at once, against $build; output in $out"

# One check: its own output folder and log; answers its exit status. timeout ends the check's
# whole process group (its studio and display too) when it runs out of time.
run_one() {
  local name=$1 script=$2 t0=$SECONDS rc
  timeout -k 10 "$limit" bash "$script" "$build" "$out/$name" >"$out/$name.log" 2>&1
  rc=$?
  if [ "$rc" = 0 ] && grep -q 'ERROR: AddressSanitizer\|runtime error:' "$out/$name"/*.log 2>/dev/null; then
    echo "e2e: $name FAILED: a sanitizer report in the studio's log"
    grep -h -A 30 'ERROR: AddressSanitizer\|runtime error:' "$out/$name"/*.log | head -n 60 | sed "s/^/  $name | /"
    return 1
  fi
  if [ "$rc" = 0 ]; then
    echo "e2e: $name passed ($((SECONDS - t0)) s)"
    return 0
  fi
  [ "$rc" = 124 ] && echo "e2e: $name FAILED: no end within $limit s" || echo "e2e: $name FAILED (exit $rc, $((SECONDS - t0)) s)"
  sed "s/^/  $name | /" "$out/$name.log"
  if [ -s "$out/$name/studio.log" ]; then
    echo "  $name | --- the end of the studio's log:"
    tail -n 40 "$out/$name/studio.log" | sed "s/^/  $name | /"
  fi
  return 1
}

failed=()
declare -A running=() # process id -> check name
# Waits for whichever running check ends first.
reap() {
  local pid
  wait -n -p pid "${!running[@]}" || failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for script in "${scripts[@]}"; do
  name=$(basename "$script" .sh)
  run_one "$name" "$script" &
  running[$!]=$name
  [ "${#running[@]}" -lt "$jobs" ] || reap
done
while [ "${#running[@]}" -gt 0 ]; do reap; done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "e2e: ${#failed[@]} of ${#scripts[@]} checks failed: ${failed[*]}" >&2
  exit 1
fi
echo "e2e: every check passed"
