#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   tools/test.sh              the normal build (build/) and its tests
#   tools/test.sh --sanitize   also an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)
#                              and its tests, and a bounded run of the element-stream fuzzer
#                              (clang with libFuzzer, build-fuzz/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sanitize=0
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=1 ;;
    *) echo "test: unknown option $a" >&2; exit 2 ;;
  esac
done

bash "$top/tools/deps.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

bash "$top/tools/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$top/build" && ctest --output-on-failure --parallel "$jobs" --timeout 600)

if [ "$sanitize" = 1 ]; then
  bash "$top/tools/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DMODELITH_SANITIZE=ON -DMODELITH_BENCHMARKS=OFF
  (cd "$top/build-asan" && ctest --output-on-failure --parallel "$jobs" --timeout 900)

  # Every fuzz target, from its kept corpus, for a bounded time (tools/fuzz.sh).
  CC=clang CXX=clang++ bash "$top/tools/build.sh" build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMODELITH_SANITIZE=ON -DMODELITH_BENCHMARKS=OFF --target fuzzers
  bash "$top/tools/fuzz.sh" "$top/build-fuzz"
fi
