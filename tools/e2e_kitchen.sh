# The kitchen's linear tool for the end-to-end checks (sourced after e2e_session.sh):
#   click_entry MENU CODE   clicks the entry CODE of the tool's popup MENU (a window id)
# The popup's entries, top to bottom, with the separators between them.
ENTRIES="011 - 006 106 206 306 406 - 005 - 004 003 002 102 202 302 - 007 107 - 001 - 012 - 013"
click_entry() {
  local menu=$1 code=$2 items=0 separators=0 index=-1 before=0 e width height
  for e in $ENTRIES; do
    if [ "$e" = - ]; then separators=$((separators + 1)); continue; fi
    [ "$e" = "$code" ] && { index=$items; before=$separators; }
    items=$((items + 1))
  done
  read -r width height <<<"$("${X[@]}" getwindowgeometry "$menu" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
  # Separators are 8 pixels high; the items share the rest.
  local y
  y=$(awk -v h="$height" -v n="$items" -v s="$separators" -v i="$index" -v b="$before" \
    'BEGIN { item = (h - 8 * s) / n; printf "%d", (i + 0.5) * item + 8 * b }')
  "${X[@]}" mousemove --window "$menu" $((width / 2)) "$y" click 1
}
