#!/usr/bin/env bash
# Installs the outside renderers that the benchmarks measure against (POV-Ray 3.7 and Blender's
# Cycles in background mode) when they are missing. Called by tools/bench.sh only: the test run
# and CI never need them (a benchmark whose peer is missing says so and goes on).
set -uo pipefail
missing=()
command -v povray >/dev/null 2>&1 || missing+=(povray)
command -v blender >/dev/null 2>&1 || missing+=(blender)
[ "${#missing[@]}" -eq 0 ] && exit 0
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "bench: installing ${missing[*]}" >&2
$sudo apt-get update -qq >/dev/null 2>&1 || true
$sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || echo "bench: could not install ${missing[*]}" >&2
