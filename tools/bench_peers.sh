#!/usr/bin/env bash
# Installs the outside programs that the benchmarks measure against when they are missing: the
# renderers POV-Ray 3.7 and Blender's Cycles in background mode (apt), and the mesh boolean library
# Manifold (npm manifold-3d, run by tools/manifold_peer.mjs under node) in $MODELITH_BENCH_PEERS
# (default ~/.cache/modelith-bench-peers). Called by tools/bench.sh only: the test run and CI never
# need them (a benchmark whose peer is missing says so and goes on).
set -uo pipefail
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
missing=()
command -v povray >/dev/null 2>&1 || missing+=(povray)
command -v blender >/dev/null 2>&1 || missing+=(blender)
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "bench: installing ${missing[*]}" >&2
  $sudo apt-get update -qq >/dev/null 2>&1 || true
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || echo "bench: could not install ${missing[*]}" >&2
fi
peers=${MODELITH_BENCH_PEERS:-$HOME/.cache/modelith-bench-peers}
if [ ! -f "$peers/node_modules/manifold-3d/manifold.js" ] && command -v npm >/dev/null 2>&1; then
  echo "bench: installing manifold-3d into $peers" >&2
  mkdir -p "$peers"
  npm install --prefix "$peers" --no-audit --no-fund --silent manifold-3d@3.5 >/dev/null 2>&1 ||
    echo "bench: could not install manifold-3d" >&2
fi
exit 0
