#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   tools/test.sh              the normal build (build/), its tests and the end-to-end checks of
#                              its programs (tools/e2e.sh)
#   tools/test.sh --sanitize   instead, the AddressSanitizer + UndefinedBehaviorSanitizer build
#                              (clang, build-san/), its tests, the end-to-end checks of its programs
#                              (a sanitizer report in a studio's log fails them too), every fuzz
#                              target for a bounded time (tools/fuzz.sh): what CI runs
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sanitize=0
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=1 ;;
    *) echo "test: unknown option $a" >&2; exit 2 ;;
  esac
done

# Each step's wall time and the processor time of its processes are printed after it, so that
# CI's time can be followed step by step (on a busy machine the processor time tells more).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
# `times` runs in this shell, never in a command substitution: a subshell's own children have used
# no time yet, so it would always read 0.
cpu_seconds() {
  awk 'END { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s + 0.5 }' "$times_file"
}
phase() {
  local name=$1 t0=$SECONDS c0; shift
  times >"$times_file"
  c0=$(cpu_seconds)
  "$@"
  times >"$times_file"
  echo "test: $name took $((SECONDS - t0)) s (processor time $(($(cpu_seconds) - c0)) s)"
}

phase deps bash "$top/tools/deps.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

if [ "$sanitize" = 0 ]; then
  phase build bash "$top/tools/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODELITH_WERROR=ON
  phase tests ctest --test-dir "$top/build" --output-on-failure --parallel "$jobs" --timeout 600
  phase e2e bash "$top/tools/e2e.sh" "$top/build"
  exit 0
fi

# One build serves the sanitizer tests and the fuzzers (clang's libFuzzer). It compiles
# their sources in batches (MODELITH_UNITY_BUILD, cmake/unity-groups.txt): a clean build's time is
# mostly the headers each file parses again. CTest runs the cheap suites of a test program eight
# in one process (MODELITH_TEST_BATCH): a sanitizer program's start and exit cost more than most
# suites.
phase build env CC=clang CXX=clang++ bash "$top/tools/build.sh" build-san -DCMAKE_BUILD_TYPE=Debug \
  -DMODELITH_SANITIZE=ON -DMODELITH_BENCHMARKS=OFF -DMODELITH_UNITY_BUILD=ON -DMODELITH_TEST_BATCH=8 \
  -DMODELITH_WERROR=ON
# Half as many tests again as cores: many wait on peers, displays and child programs, and at
# one a core a fifth of the two cores of CI stood idle.
phase tests ctest --test-dir "$top/build-san" --output-on-failure --parallel "$((jobs + (jobs + 1) / 2))" --timeout 900
phase e2e bash "$top/tools/e2e.sh" "$top/build-san"
phase fuzz bash "$top/tools/fuzz.sh" "$top/build-san"
