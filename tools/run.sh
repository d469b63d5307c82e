#!/usr/bin/env bash
# Installs what is missing, builds and starts the studio; arguments go to the studio.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
# Only the programs a user runs (the tests are built by tools/test.sh): the studio's target brings
# every program it starts or loads.
bash "$top/tools/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo --target modelith
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; start the studio from a desktop session (or under xvfb-run)." >&2
  exit 1
fi
exec "$top/build/modelith" "$@"
