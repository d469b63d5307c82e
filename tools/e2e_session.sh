# Sourced by the end-to-end scripts: the build folder ($1, default "build") and the output folder
# ($2, default a new one in /tmp named after E2E_NAME), a fresh home and runtime folder in it (ENVS
# runs a command with them) and an Xvfb display of 1280 x 900 (DISPLAY_NUM; its process is XVFB).
BUILD=$(realpath "${1:-build}")
OUT=$(realpath -m "${2:-$(mktemp -d "/tmp/${E2E_NAME:-e2e}.XXXXXX")}")
mkdir -p "$OUT/home" "$OUT/run" && chmod 700 "$OUT/run"
ENVS=(env HOME="$OUT/home" XDG_RUNTIME_DIR="$OUT/run" XDG_STATE_HOME="$OUT/home/state")
# Xvfb picks a free display and writes its number (several sessions may run at once).
Xvfb -displayfd 3 -screen 0 1280x900x24 3>"$OUT/display" >/dev/null 2>&1 &
XVFB=$!
for i in $(seq 1 100); do [ -s "$OUT/display" ] && break; sleep 0.1; done
DISPLAY_NUM=:$(head -1 "$OUT/display")
# PUSH runs pushbuild and X runs xdotool in the session.
PUSH=("${ENVS[@]}" "$BUILD/pushbuild/pushbuild")
X=(env DISPLAY="$DISPLAY_NUM" xdotool)
# Starts the studio on the display with the arguments given (its output added to $OUT/studio.log,
# its process STUDIO) and waits until it answers pushbuild (at most a minute: a sanitizer build on
# a busy machine starts slowly).
start_studio() {
  "${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/modelith" "$@" >>"$OUT/studio.log" 2>&1 &
  STUDIO=$!
  for i in $(seq 1 300); do "${PUSH[@]}" /=0 >/dev/null 2>&1 && break; sleep 0.2; done
}
# The number of visible windows on the display (a menu, dialog or message box adds one).
visible_windows() { "${X[@]}" search --onlyvisible --name '' 2>/dev/null | wc -l; }
# wait_for <seconds> <command...>: polls the command every 0.2 s until it succeeds; fails after.
wait_for() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.2; done
}
# Ends the studio and the display started here.
end_session() {
  [ -n "${STUDIO:-}" ] && kill "$STUDIO" 2>/dev/null
  kill "$XVFB" 2>/dev/null
}
# Compares the screenshot $OUT/$1 with its reference $REFS/$1 (kept at 320 x 225) at low
# resolution: the RMSE of 64 x 45 thumbnails must stay below 0.006, else `fail` is called (the
# script defines it and REFS). MAKE_REFS=1 writes the reference from the screenshot instead.
compare_ref() {
  if [ "${MAKE_REFS:-0}" = 1 ]; then
    convert "$OUT/$1" -resize 320x225! "$REFS/$1"; echo "(reference written: $REFS/$1)"; return
  fi
  [ -f "$REFS/$1" ] || { fail "no reference for $1"; return; }
  local d
  convert "$OUT/$1" -resize 64x45! "$OUT/small-$1"
  convert "$REFS/$1" -resize 64x45! "$OUT/ref-$1"
  d=$(compare -metric RMSE "$OUT/small-$1" "$OUT/ref-$1" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
  echo "$1: difference $d from the reference"
  awk -v d="$d" 'BEGIN { exit !(d < 0.006) }' || fail "$1 differs from its reference"
}
# Takes the screenshot $OUT/$1 of the whole display until it matches its reference (as compare_ref
# measures it) or $2 seconds (default 20) have passed, then compares it with compare_ref: a slow
# studio (a sanitizer build) may paint a step later than its state changes.
shot_ref() {
  local end=$((SECONDS + ${2:-20})) d
  while :; do
    sleep 0.5
    import -display "$DISPLAY_NUM" -window root "$OUT/$1"
    [ "${MAKE_REFS:-0}" = 1 ] || [ ! -f "$REFS/$1" ] || [ "$SECONDS" -ge "$end" ] && break
    convert "$OUT/$1" -resize 64x45! "$OUT/small-$1"
    convert "$REFS/$1" -resize 64x45! "$OUT/ref-$1"
    d=$(compare -metric RMSE "$OUT/small-$1" "$OUT/ref-$1" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    awk -v d="$d" 'BEGIN { exit !(d < 0.006) }' && break
  done
  echo "--- screenshot: $OUT/$1"
  compare_ref "$1"
}
