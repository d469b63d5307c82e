#!/usr/bin/env bash
# Installs what is missing, builds and starts the studio; arguments go to the studio.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
bash "$top/tools/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; the studio runs headless and reports what it did."
fi
exec "$top/build/modelith" "$@"
