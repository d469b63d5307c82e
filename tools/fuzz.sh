#!/usr/bin/env bash
# Runs every fuzz target of a clang sanitizer build for a bounded time, several at once.
#   tools/fuzz.sh <build folder> [total seconds]
# The targets and their kept corpora come from <build folder>/fuzzers.txt (written by CMake).
# Each target starts from its corpus; what it finds goes to a scratch folder (add inputs worth
# keeping to the corpus by hand). A crash, leak or sanitizer report fails the run and prints the
# target's log. The total (default $MODELITH_FUZZ_SECONDS or 90) is shared out so that all
# targets together finish within it on this machine's cores.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
total=${2:-${MODELITH_FUZZ_SECONDS:-90}}
list="$build/fuzzers.txt"
[ -f "$list" ] || { echo "fuzz: no $list (configure with clang and the tests)" >&2; exit 1; }
mapfile -t rows < <(grep -v '^$' "$list")
count=${#rows[@]}
[ "$count" -gt 0 ] || { echo "fuzz: no targets"; exit 0; }
jobs=$(nproc)
[ "$jobs" -le "$count" ] || jobs=$count
rounds=$(( (count + jobs - 1) / jobs ))
# Each target first replays its whole kept corpus (the regression check; libFuzzer finishes it even
# past the share), then mutates until its share is up. On two cores the 80-odd targets get 2 s
# each (a limit of 1 s): the limit may not fall under 1 s, so the run may pass its total a little;
# longer fuzzing is a larger total, by hand.
# libFuzzer ends a target only once more than -max_total_time whole seconds have passed since it
# started (a limit of 2 ran 3.3 s): the limit given is the share less that second.
each=$(( total / rounds - 1 ))
[ "$each" -ge 1 ] || each=1
# Where the share is down to that 1 s floor (few cores), each target's new inputs are also counted
# out ($MODELITH_FUZZ_NEW_INPUTS, default 2000, 0 for none): a quick target otherwise spends the
# whole of the two seconds and more that its floor lasts on new inputs, and the run passes its
# total. The kept corpus is replayed whole either way (libFuzzer counts its inputs in -runs and
# always finishes them first).
new_inputs=0
[ "$each" -gt 1 ] || new_inputs=${MODELITH_FUZZ_NEW_INPUTS:-2000}
limits="${each}s each"
[ "$new_inputs" -eq 0 ] || limits="$limits, at most $new_inputs new inputs each"
echo "fuzz: $count targets, $jobs at once, $limits"

# Leaks inside outside libraries (tools/lsan-suppressions.txt says which) are not ours to report.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$top/tools/lsan-suppressions.txt"
# Freed memory the address sanitizer holds back counts in a target's resident size: left at its
# default, the image decoders' freed buffers alone (2.3 GB in 45 s) reached the memory limit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run_one() {
  local name=$1 prog=$2 corpus=$3
  local out="$scratch/$name"
  mkdir -p "$out/new" "$corpus"
  local runs=()
  if [ "$new_inputs" -gt 0 ]; then
    # The corpus's inputs, the empty input libFuzzer adds, then the new ones.
    runs=(-runs=$(( $(find "$corpus" -type f | wc -l) + 1 + new_inputs )))
  fi
  if (cd "$out" && "$prog" -max_total_time="$each" "${runs[@]}" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
        "$out/new" "$corpus") >"$out/log" 2>&1; then
    # The last count is the target's own: a reader that runs in a child (the model library's) has
    # its child's crash reports, each with its own counts, in the log before it.
    echo "fuzz: $name clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | tail -n 1 | grep -o '[0-9]*$') inputs)"
  else
    echo "fuzz: $name FAILED"; tail -n 80 "$out/log"; return 1
  fi
}
failed=0
declare -A running=() # process id -> target
# Waits for whichever running target ends first, so that no core waits on a long one.
reap() {
  local pid
  wait -n -p pid "${!running[@]}" || failed=1
  unset "running[$pid]"
}
for row in "${rows[@]}"; do
  IFS='=' read -r name prog corpus <<<"$row"
  run_one "$name" "$prog" "$corpus" &
  running[$!]=$name
  [ "${#running[@]}" -lt "$jobs" ] || reap
done
while [ "${#running[@]}" -gt 0 ]; do reap; done
[ "$failed" = 0 ] || { echo "fuzz: a target failed" >&2; exit 1; }
echo "fuzz: every target ran clean"
