#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   tools/test.sh              the normal build (build/) and its tests
#   tools/test.sh --sanitize   instead, the AddressSanitizer + UndefinedBehaviorSanitizer build
#                              (clang, build-san/), its tests, and every fuzz target for a bounded
#                              time (tools/fuzz.sh): what CI runs
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sanitize=0
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=1 ;;
    *) echo "test: unknown option $a" >&2; exit 2 ;;
  esac
done

# Each step's wall time is printed after it, so that CI's time can be followed step by step.
phase() {
  local name=$1 t0=$SECONDS; shift
  "$@"
  echo "test: $name took $((SECONDS - t0)) s"
}

phase deps bash "$top/tools/deps.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

if [ "$sanitize" = 0 ]; then
  phase build bash "$top/tools/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  phase tests ctest --test-dir "$top/build" --output-on-failure --parallel "$jobs" --timeout 600
  exit 0
fi

# One build serves the sanitizer tests and the fuzzers (clang's libFuzzer).
phase build env CC=clang CXX=clang++ bash "$top/tools/build.sh" build-san -DCMAKE_BUILD_TYPE=Debug \
  -DMODELITH_SANITIZE=ON -DMODELITH_BENCHMARKS=OFF
phase tests ctest --test-dir "$top/build-san" --output-on-failure --parallel "$jobs" --timeout 900
phase fuzz bash "$top/tools/fuzz.sh" "$top/build-san"
