#!/usr/bin/env bash
# Configures and builds one build folder:
#   tools/build.sh <folder> [cmake options...] [--target <target>]...
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
options=() target=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target) target+=(--target "$2"); shift 2 ;;
    *) options+=("$1"); shift ;;
  esac
done
t0=$SECONDS
cmake -S "$top" -B "$top/$dir" -G Ninja "${options[@]}" >"$top/$dir.configure.log" 2>&1 || {
  cat "$top/$dir.configure.log"; exit 1; }
echo "build: configured $dir in $((SECONDS - t0)) s"
cmake --build "$top/$dir" --parallel "$(nproc)" "${target[@]}"
