# Feeding files to the running studio's loaders, for the checks that source it after
# tools/e2e_session.sh (hostile_files_e2e.sh, soak_e2e.sh). Each loader is reached the way a user
# reaches it:
#   feed_import FILE [EXPECT]  "Fichier / Importer" (40284) on the 3D page, by a request that waits
#                              in the background while its file dialog is open; FILE typed into the
#                              dialog, the "Import DXF" form answered with its preset for a .dxf name
#   feed_picture FILE [EXPECT] Atom('IMG2D', FILE, ...) by a request: nil and the reason, or an
#                              element (made and thrown away)
#   feed_picture_tool FILE [EXPECT]  the 2D page's picture tool "&Graphique / &Image..." by the
#                              main window's keys (the page shown by its tab), over two points;
#                              FILE typed into its file dialog; no picture may come of it
#   feed_project FILE          "Fichier / Ouvrir" (Ctrl+O) over the user's modified document: the
#                              save question answered No, FILE typed into the file dialog; the box
#                              that may come (a damaged project) read and closed, a bad header's
#                              question answered Yes; the user's saved
#                              project (user_saved) must keep its bytes. The project read replaces
#                              the document: a new one is started and the user's element made again
#                              (project_opened FILE: the same without the new document)
#   feed_drop FILE [EXPECT]    FILE dragged from another program's window onto the studio's main
#                              window and dropped there (drag_source_started first: a real drag by
#                              the mouse, XDND); the save question of a document a project left
#                              changed answered No, a bad header's question No (its default); the
#                              user's saved project (user_saved), when there is one, must keep its
#                              bytes. ASKED lists the questions known to come first ("save",
#                              "header"), answered No as they show without reading them
# Each then checks what the issue of hostile files asks: at most one box comes (exactly one when
# EXPECT is "box"; none when it is "quiet"; any when it is empty), the box names the file, once it is
# closed no other follows and the studio answers a request at once (answers_at_once), and the
# user's own element (user_kept) is as it was. SAID is the box's text (or the script's reason).
# feed_* answer 1 (after `fail`) when a check failed.

# The user's element: a box named USER on the 3D page, made by user_made and looked for by user_kept.
user_made() {
  "${PUSH[@]}" "/local b = Atom('BOX3D', Vec3(10, 20, 30), Vec3(40, 50, 60)) b:setName('USER') View(1):addAtom(b)" \
    >/dev/null 2>&1 || fail "the user's box"
  USER_BEFORE=$(user_state)
  echo "the user's element: $USER_BEFORE"
}
user_state() {
  value "(function() local e = View(1):getAtomList():listHead() local n, s = 0, 'none'
    while e do n = n + 1 if e:getName() == 'USER' then local a, b = e:getBBox() s = e:getName() .. ' ' .. e:sn() .. ' ' .. e:checkSum() .. ' ' .. tostring(a) .. ' ' .. tostring(b) end
    e = e:listNext() end return s end)()"
}
user_kept() {
  local now
  now=$(user_state)
  [ "$now" = "$USER_BEFORE" ] || { fail "$1: the user's element changed: [$now], was [$USER_BEFORE]"; return 1; }
}

# A request answered within 10 s (pushbuild's own bound is 5 x E2E_WAIT).
answers_at_once() {
  local t0 reply
  t0=$(date +%s)
  reply=$(value "6 * 7")
  [ "$reply" = "42" ] && [ $(($(date +%s) - t0)) -le 10 ] ||
    { fail "$1: the studio did not answer a request at once [$reply, $(($(date +%s) - t0)) s]"; return 1; }
}

# What the studio holds now, from its answer to a request: BOX_SEEN the text of the box it shows
# ("" for none). Succeeds once no dialog of the command is left but a box (or nothing at all: the
# request ran); a dialog that is no box (the model import's progress) is waited out.
BOX_SEEN=
import_settled() {
  local reply
  reply=$(timeout "$E2E_WAIT" "${PUSH[@]}" /=1 2>/dev/null)
  BOX_SEEN=$(echo "$reply" | sed -n 's/.*refused: the studio is busy (the box "\(.*\)" is open); the request was not run.*/\1/p' | head -1)
  [ -n "$BOX_SEEN" ] && return 0
  ! echo "$reply" | grep -q 'refused: the studio is busy'
}

# The box expected (or none) read, closed by Return; then no other follows.
close_the_box() {
  local what=$1 expect=$2 base=$3 box
  SAID=$BOX_SEEN
  if [ -z "$SAID" ]; then
    [ "$expect" != box ] || { fail "$what: no box said anything"; return 1; }
    return 0
  fi
  echo "    box: $SAID"
  [ "$expect" != quiet ] || fail "$what: a box where none was expected"
  # It names the file, or the import it reports on (the DXF import's notice of what it left out).
  [[ "$SAID" == *"$(basename "$what")"* ]] || [[ "$SAID" == *... ]] || [[ "$SAID" == "DXF import:"* ]] ||
    fail "$what: the box does not name the file"
  poll opened_dialog "$base" || { fail "$what: the box has no window"; return 1; }
  box=$OPENED
  keys_to "$box" Return
  poll window_gone "$box" || { fail "$what: the box did not close"; return 1; }
  poll import_settled
  [ -z "$BOX_SEEN" ] || { fail "$what: a second box followed the first: $BOX_SEEN"; return 1; }
}

# "Fichier / Importer" by the main window's keys (Alt+F, then M).
open_import_dialog() {
  local main shown
  main=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
  need_window "$main" "the main window"
  focus_window "$main" || return 1
  shown=$(visible_windows)
  "${X[@]}" key alt+f
  poll new_window_shown "$shown" || { fail "Alt+F opened no menu"; return 1; }
  "${X[@]}" key m
  poll dialog_shown "Fichier / Importer" || { fail "the menu key M showed no \"Fichier / Importer\""; return 1; }
  focus_window "$DIALOG"
}

feed_import() {
  local file=$1 expect=${2:-} base
  echo "--- import $file ($(date +%T))"
  SAID=
  base=$(window_list)
  open_import_dialog || return 1
  type_to "$DIALOG" "$file" || { keys_to "$DIALOG" Escape; return 1; }
  return_closes "$DIALOG"
  if [[ "${file,,}" == *.dxf* ]]; then
    poll dialog_shown "Import DXF" || { fail "$file: no \"Import DXF\" form"; return 1; }
    focus_window "$DIALOG"
    "${X[@]}" key Return
    poll gone "Import DXF" || fail "$file: the form stayed open after Return"
  fi
  poll import_settled || { fail "$file: the import neither ended nor said anything"; window_names; return 1; }
  close_the_box "$file" "$expect" "$base" || return 1
  answers_at_once "$file" || return 1
  user_kept "$file"
}

feed_picture() {
  local file=$1 expect=${2:-} base
  echo "--- picture $file"
  base=$(window_list)
  SAID=$(value "(function() local e, why = Atom('IMG2D', '$file', Vec3(0, 0), 10)
    if e then e:destroy() return 'made' end return tostring(why) end)()")
  echo "    said: $SAID"
  [ -n "$SAID" ] || { fail "$file: the request was not answered"; return 1; }
  if [ "$expect" = box ]; then
    [ "$SAID" != made ] || fail "$file: a picture was made of it"
    [[ "$SAID" == *"$file"* ]] || fail "$file: the reason does not name the file: $SAID"
  fi
  [ "$(window_list)" = "$base" ] || { fail "$file: a window opened"; window_names; }
  answers_at_once "$file" || return 1
  user_kept "$file"
}

# The pictures of the 2D page.
page2d_pictures() {
  value "(function() local n, e = 0, View(2):getAtomList():listHead()
    while e do if e:typeName() == 'BMP2D' then n = n + 1 end e = e:listNext() end return n end)()"
}
# The 2D page made the current one by its tab (TAB_X, TAB_Y move it), as a user does.
page2d_current() { [ "$(value "View(2):isCurrent() and 1 or 0")" = 1 ]; }
show_page2d() {
  page2d_current && return 0
  "${X[@]}" mousemove "${TAB_X:-975}" "${TAB_Y:-776}" click 1
  poll page2d_current || { fail "the 2D page's tab did not make it the current page"; return 1; }
}
feed_picture_tool() {
  local file=$1 expect=${2:-} base pictures main shown
  echo "--- picture tool $file ($(date +%T))"
  SAID=
  show_page2d || return 1
  pictures=$(page2d_pictures)
  "${PUSH[@]}" "/local v = View(2) v:clearPoint() v:pushPoint(Vec3(5, 5)) v:pushPoint(Vec3(25, 20))" >/dev/null 2>&1 ||
    fail "$file: the construction points"
  main=$("${X[@]}" search --onlyvisible --name '^Modelith' | head -1)
  need_window "$main" "the main window"
  focus_window "$main" || return 1
  base=$(window_list)
  shown=$(visible_windows)
  # "&Graphique / &Image..." of the 2D page.
  "${X[@]}" key alt+g
  poll new_window_shown "$shown" || { fail "Alt+G opened no menu"; return 1; }
  "${X[@]}" key i
  poll opened_dialog "$base" || { fail "$file: the picture tool showed no file dialog"; return 1; }
  DIALOG=$OPENED
  type_to "$DIALOG" "$file" || { keys_to "$DIALOG" Escape; return 1; }
  return_closes "$DIALOG"
  poll import_settled || { fail "$file: the picture tool neither ended nor said anything"; window_names; return 1; }
  close_the_box "$file" "$expect" "$base" || return 1
  [ "$(page2d_pictures)" = "$pictures" ] || fail "$file: a picture was placed on the 2D page"
  answers_at_once "$file" || return 1
  user_kept "$file"
}

# The user's document saved through its file dialog as $1 (a .320 name), its bytes kept beside it.
USER_FILE=
user_saved() {
  local main
  main=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
  need_window "$main" "the main window"
  save_through_dialog "$main" "${1%.320}" || return 1
  USER_FILE=$1
  user_file_written() { [ -s "$USER_FILE" ] && "${X[@]}" search --onlyvisible --name "$(basename "$USER_FILE" | sed 's/\./\\./g')" >/dev/null 2>&1; }
  poll user_file_written || { fail "the user's project was not saved"; return 1; }
  cp "$USER_FILE" "$USER_FILE.kept"
}
feed_project() { project_opened "$1" && user_document_again "$1"; }
project_opened() {
  local file=$1 main base question
  echo "--- project $file ($(date +%T))"
  SAID=
  "${PUSH[@]}" "/View(1):addAtom(Atom('BOX3D', Vec3(0, 0, 0), Vec3(5, 5, 5)))" >/dev/null 2>&1 ||
    fail "$file: the user's change"
  main=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
  need_window "$main" "the main window"
  focus_window "$main" || return 1
  base=$(window_list)
  "${X[@]}" key ctrl+o
  poll opened_dialog "$base" || { fail "$file: Ctrl+O asked nothing of a modified document"; return 1; }
  question=$OPENED
  poll import_settled
  [[ "$BOX_SEEN" == *"est modifié"* ]] || { fail "$file: not the save question: [$BOX_SEEN]"; keys_to "$question" Escape; return 1; }
  # No: the box's second button.
  keys_to "$question" Tab space
  poll window_gone "$question" || { fail "$file: the save question stayed"; return 1; }
  poll opened_dialog "$base" || { fail "$file: No opened no file dialog"; return 1; }
  DIALOG=$OPENED
  type_to "$DIALOG" "$file" || { keys_to "$DIALOG" Escape; return 1; }
  return_closes "$DIALOG"
  poll import_settled || { fail "$file: the project neither opened nor said anything"; window_names; return 1; }
  if [[ "$BOX_SEEN" == *"Voulez-vous tenter le chargement"* ]]; then
    # A header not the project's: the question whether to read it all the same, answered Yes (its
    # second button; No is the default): what can be read is opened, what cannot is said.
    echo "    question: $BOX_SEEN"
    answer_question "$file" header "$base" Tab space || return 1
    poll import_settled
  fi
  close_the_box "$file" "" "$base" || return 1
  answers_at_once "$file" || return 1
  cmp -s "$USER_FILE" "$USER_FILE.kept" || fail "$file: the user's saved project changed"
}
# A new document with the user's element, for the loaders that follow; what a project left changed
# (a damaged one opens as a changed, unnamed project) is not saved: No.
user_document_again() {
  local file=$1 base question
  base=$(window_list)
  ("${PUSH[@]}" "/tools.sendCmdMsg(40001)" >/dev/null 2>&1) &
  local pending=$!
  if wait_for 3 opened_dialog "$base"; then
    question=$OPENED
    keys_to "$question" Tab space
    poll window_gone "$question" || fail "$file: the save question of the new document stayed"
  fi
  wait_for "$E2E_WAIT" bash -c "! kill -0 $pending 2>/dev/null" || fail "$file: the new document did not come"
  wait "$pending" 2>/dev/null
  "${PUSH[@]}" "/View(1):sendCmdMsg(40022)" >/dev/null 2>&1
  user_made
}

# The drag source (build/app/drag_source_peer, Qt alone: a file manager's drag) in the display's
# lower right corner; DRAG_LOG holds its lines ("ready", "dragging", "over copy", "ended copy" ...).
DRAG_SOURCE= DRAG_LOG= DRAG_CONTROL=
drag_source_started() {
  DRAG_LOG=$OUT/drag-source.log DRAG_CONTROL=$OUT/drag-source.path
  : >"$DRAG_LOG"; : >"$DRAG_CONTROL"
  "${ENVS[@]}" DISPLAY="$DISPLAY_NUM" QT_QPA_PLATFORM=xcb "$BUILD/app/drag_source_peer" "$DRAG_CONTROL" 1190 810 \
    >"$DRAG_LOG" 2>"$OUT/drag-source.err" &
  DRAG_SOURCE=$!
  drag_ready() { grep -q '^ready' "$DRAG_LOG" && "${X[@]}" search --onlyvisible --name '^drag source$' >/dev/null 2>&1; }
  poll drag_ready || { fail "the drag source did not start"; return 1; }
}
drag_lines() { grep -c "^$1" "$DRAG_LOG"; }
# A question that shows over the windows of list $3 answered by the keys after it.
answer_question() {
  local file=$1 what=$2 base=$3 question
  shift 3
  poll opened_dialog "$base" || { fail "$file: the $what question did not come"; return 1; }
  question=$OPENED
  keys_to "$question" "$@"
  poll window_gone "$question" || { fail "$file: the $what question stayed"; return 1; }
}
feed_drop() {
  local file=$1 expect=${2:-} base main source over ended dragging x y
  echo "--- drop $file ($(date +%T))"
  SAID=
  main=$("${X[@]}" search --onlyvisible --name '^Modelith-3D' | head -1)
  need_window "$main" "the main window"
  source=$("${X[@]}" search --onlyvisible --name '^drag source$' | head -1)
  need_window "$source" "the drag source"
  # Its middle (the geometry's X, Y, WIDTH and HEIGHT; X would be the session's xdotool).
  read -r x y <<<"$("${X[@]}" getwindowgeometry --shell "$main" |
    awk -F= '{ v[$1] = $2 } END { print v["X"] + int(v["WIDTH"] / 2), v["Y"] + int(v["HEIGHT"] / 2) }')"
  base=$(window_list)
  printf '%s\n' "$file" >"$DRAG_CONTROL"
  over=$(drag_lines over) ended=$(drag_lines ended) dragging=$(drag_lines dragging)
  # The source above the studio (no window manager: the studio raised itself at the last drop).
  "${X[@]}" windowraise "$source"
  "${X[@]}" mousemove --window "$source" 40 40 mousedown 1
  drag_started() { [ "$(drag_lines dragging)" -gt "$dragging" ]; }
  poll drag_started || { fail "$file: the press in the drag source started no drag"; "${X[@]}" mouseup 1; return 1; }
  # First over the source itself, which refuses the drag; then over the studio until it takes it.
  "${X[@]}" mousemove_relative 4 4
  dragged_over() { "${X[@]}" mousemove "$x" "$y"; [ "$(drag_lines over)" -gt "$over" ]; }
  "${X[@]}" mousemove $((x - 40)) $((y - 40))
  poll dragged_over || { fail "$file: the studio did not accept the drag"; "${X[@]}" mouseup 1; return 1; }
  "${X[@]}" mouseup 1
  drag_ended() { [ "$(drag_lines ended)" -gt "$ended" ]; }
  poll drag_ended || { fail "$file: the drag did not end"; return 1; }
  tail -1 "$DRAG_LOG" | grep -q '^ended copy' || { fail "$file: not dropped: $(tail -1 "$DRAG_LOG")"; return 1; }
  # The questions known to come first, answered as they show: a box's text costs a request that
  # the busy studio answers only after a while (5 s), and the box that follows says how they were
  # answered (a project that did not open, or opened).
  # The save question of a document the last project left changed (a damaged one): No, its second
  # button; a bad header's: No, its default.
  local asked
  for asked in ${ASKED:-}; do
    case $asked in
      save) answer_question "$file" save "$base" Tab space || return 1 ;;
      header) answer_question "$file" header "$base" Return || return 1 ;;
    esac
  done
  # The drop reaches the studio as a posted message, which a request may overtake: the box is
  # awaited first (a project that opens without one shows none within a few seconds).
  if [ "$expect" = box ]; then
    poll opened_dialog "$base" || { fail "$file: the drop showed no box"; window_names; return 1; }
  elif [ "$expect" != quiet ]; then
    wait_for 3 opened_dialog "$base"
  fi
  poll import_settled || { fail "$file: the drop neither ended nor said anything"; window_names; return 1; }
  if [[ "$BOX_SEEN" == *"est modifié"* ]]; then
    answer_question "$file" save "$base" Tab space || return 1
    poll import_settled
  fi
  if [[ "$BOX_SEEN" == *"Voulez-vous tenter le chargement"* ]]; then
    echo "    question: $BOX_SEEN"
    answer_question "$file" header "$base" Return || return 1
    poll import_settled
  fi
  close_the_box "$file" "$expect" "$base" || return 1
  answers_at_once "$file" || return 1
  [ -z "$USER_FILE" ] || cmp -s "$USER_FILE" "$USER_FILE.kept" || fail "$file: the user's saved project changed"
}

# The hostile files of the loaders' tables, into folder $1: garbage, a file of another type, a
# self-link (a DXF block inserting itself, a glTF node that is its own child), a DAG bomb (DXF blocks
# inserting eight of the next, eight deep; glTF nodes shared eight by eight, eight deep), a FIFO, an
# empty file, a cut file, a picture that claims 10^10 pixels.
hostile_fixtures() {
  mkdir -p "$1"
  /usr/bin/python3 - "$1" <<'PY' || fail "the fixtures"
import os, random, struct, sys, zlib
out = sys.argv[1]
rnd = random.Random(80)
def put(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())
def pairs(*items):
    return ''.join(str(i) + '\n' for i in items)
def png(width, height, rows=None, cut=0):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    ihdr = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    raw = rows if rows is not None else b''.join(b'\0' + bytes([200, 30, 30]) * width for _ in range(height))
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    return data[:len(data) - cut] if cut else data
garbage = bytes(rnd.randrange(256) for _ in range(4096))
head = pairs(0, 'SECTION', 2, 'HEADER', 0, 'ENDSEC')
def blocks(*defs):
    text = pairs(0, 'SECTION', 2, 'BLOCKS')
    for name, body in defs:
        text += pairs(0, 'BLOCK', 2, name, 70, 0, 10, 0, 20, 0, 30, 0) + body + pairs(0, 'ENDBLK')
    return text + pairs(0, 'ENDSEC')
def insert(name, x=0):
    return pairs(0, 'INSERT', 2, name, 10, x, 20, 0, 30, 0)
line = pairs(0, 'LINE', 8, '0', 10, 0, 20, 0, 30, 0, 11, 1, 21, 1, 31, 0)
entities = lambda body: pairs(0, 'SECTION', 2, 'ENTITIES') + body + pairs(0, 'ENDSEC', 0, 'EOF')
put('garbage.dxf', garbage)
put('picture.dxf', png(4, 4))
put('self.dxf', head + blocks(('SELF', line + insert('SELF', 2))) + entities(insert('SELF')))
bomb = [('B%d' % i, ''.join(insert('B%d' % (i + 1), k) for k in range(8)) if i < 7 else line) for i in range(8)]
put('bomb.dxf', head + blocks(*bomb) + entities(insert('B0')))
put('empty.dxf', b'')
put('garbage.gltf', garbage)
put('drawing.gltf', head + entities(line))
put('self.gltf', '{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"children":[0]}]}')
nodes = []
for level in range(8):
    for i in range(8):
        nodes.append('{"children":[%s]}' % ','.join(str((level + 1) * 8 + k) for k in range(8)) if level < 7 else '{}')
put('bomb.gltf', '{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1,2,3,4,5,6,7]}],"nodes":[%s]}' % ','.join(nodes))
put('cut.obj', 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 ')
put('garbage.png', garbage)
put('drawing.jpg', head + entities(line))
put('huge.png', png(100000, 100000, rows=b'\0' * 64))
put('cut.png', png(64, 64, cut=30))
put('empty.png', b'')
# Projects: garbage, empty, and a header whose font block claims more fonts than the file holds.
put('garbage.320', garbage)
put('empty.320', b'')
put('damaged.320', struct.pack('<iiiii', 0x54326798, 9001, 0, 0, 1000000))
PY
  for name in pipe.dxf pipe.gltf pipe.png pipe.320; do mkfifo "$1/$name"; done
  mkdir -p "$1/folder.320"
}
