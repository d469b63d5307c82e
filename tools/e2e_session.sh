# Sourced by the end-to-end scripts: the build folder ($1, default "build") and the output folder
# ($2, default a new one in /tmp named after E2E_NAME), a fresh home and runtime folder in it (ENVS
# runs a command with them) and an Xvfb display of 1280 x 900 (DISPLAY_NUM; its process is XVFB).
BUILD=$(realpath "${1:-build}")
OUT=$(realpath -m "${2:-$(mktemp -d "/tmp/${E2E_NAME:-e2e}.XXXXXX")}")
mkdir -p "$OUT/home" "$OUT/run" && chmod 700 "$OUT/run"
ENVS=(env HOME="$OUT/home" XDG_RUNTIME_DIR="$OUT/run" XDG_STATE_HOME="$OUT/home/state")
DISPLAY_NUM=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY_NUM" -screen 0 1280x900x24 >/dev/null 2>&1 &
XVFB=$!
