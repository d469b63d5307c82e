#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh <folder> [cmake options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$top" -B "$top/$dir" -G Ninja "$@" >"$top/$dir.configure.log" 2>&1 || {
  cat "$top/$dir.configure.log"; exit 1; }
# Link jobs take the memory; keep them fewer than compile jobs on small machines.
cmake --build "$top/$dir" --parallel "$(nproc)"
