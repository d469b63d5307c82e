#!/bin/bash
# The fuzzers' kept corpora fed to the running studio's loader commands under Xvfb, not only to the
# readers: each file through the command a user starts (tools/e2e_loaders.sh): the DXF corpus, the
# model-scene corpus (each file's first byte names its type, as the fuzzer reads it), the OBJ and
# PLY corpora through "Fichier / Importer"; the picture and JPEG corpora (their first byte chooses
# the fuzzer's consumer: left out) through Atom('IMG2D', ...); the project corpus through "Fichier /
# Ouvrir" over the user's saved and then changed document (its save question answered No), then
# dragged from another program and dropped on the studio. After each: at most one box, naming the
# file, no second one, the studio answers at once, the user's element is as it was (after a
# project: the user's saved file keeps its bytes).
#   tools/soak_e2e.sh [build folder] [output folder]
# Every project file is fed first; MODELITH_SOAK_SECONDS (default 40, counted from the first
# project) bounds the rest of the pass: the other corpora are taken in turns, one file of each at a
# time, until the time is spent, but one file of each always (0: every file of every corpus, by
# hand). The files' order is fixed, so a failure comes back at the same file.
# Exit 0 when every check passed.
set -u
E2E_NAME=soak-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_loaders.sh"
HERE=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_GIVEN=${MODELITH_SOAK_SECONDS:-40}
F=$OUT/f
mkdir -p "$F"
# Each corpus: its folder, the loader, how a file becomes the loader's file (raw: as it is, with the
# extension; hint: the first byte names the extension, the rest is the file; drop1: the first byte
# dropped, the extension from the name).
CORPORA=(
  "data/fuzz/corpus_data_fuzz_dxf_reader import raw dxf"
  "data/fuzz/corpus_data_fuzz_model_scene import hint -"
  "solids/fuzz/corpus_solids_fuzz_obj_import import drop1 obj"
  "solids/fuzz/corpus_solids_fuzz_ply_read import raw ply"
  "OGL/fuzz/corpus_OGL_fuzz_pictures picture drop1 -"
  "platform/fuzz/corpus_platform_fuzz_jpeg picture drop1 jpg"
  "app/fuzz/corpus_app_fuzz_project project raw 320"
)
HINTS=(ply stl obj off gltf dae)
# The queue: one line per file, "loader path", the corpora but the projects interleaved.
QUEUE=$OUT/queue.txt
declare -a LISTS=()
for row in "${CORPORA[@]}"; do
  read -r dir loader how ext <<<"$row"
  list=$OUT/$(basename "$dir").list
  : >"$list"
  while IFS= read -r src; do
    base=$(basename "$src")
    case $how in
      raw) dest="$F/$base.$ext"; cp "$src" "$dest" ;;
      hint)
        byte=$(head -c 1 "$src" | od -An -tu1 | tr -d ' ')
        dest="$F/$base.${HINTS[$(( ${byte:-0} % 6 ))]}"
        tail -c +2 "$src" >"$dest" ;;
      drop1)
        if [ "$ext" = - ]; then
          stem=${base%.*} # a.png.natural -> a.png
          dest="$F/$(basename "$dir")-$stem"
          [ ! -e "$dest" ] || continue # the same picture for another consumer
        else
          dest="$F/$base.$ext"
        fi
        tail -c +2 "$src" >"$dest" ;;
    esac
    echo "$loader $dest" >>"$list"
  done < <(find "$HERE/$dir" -type f | LC_ALL=C sort)
  LISTS+=("$list")
done
# The project corpus on its own list; the others interleaved: the first file of each corpus, then
# the second of each...
PROJECTS=$OUT/$(basename "${CORPORA[-1]%% *}").list
paste -d '\n' "${LISTS[@]:0:${#LISTS[@]}-1}" | grep -v '^$' >"$QUEUE"
OTHERS=$((${#CORPORA[@]} - 1))
echo "soak: $(wc -l <"$PROJECTS") projects and $(wc -l <"$QUEUE") files from $OTHERS other corpora, ${SECONDS_GIVEN} s given (0: all)"
start_studio || finish "soak e2e"
trap 'session_kill "${DRAG_SOURCE:-}"; end_session' EXIT
"${PUSH[@]}" "/View(1):sendCmdMsg(40022)" >/dev/null 2>&1
user_made
# Saved beside the files, where the project dialog then opens (a path typed into it from another
# folder is taken by its completion list).
user_saved "$F/user.320"
drag_source_started || finish "soak e2e"
START=$(date +%s)
FED=0
ANSWERING=1
# Every project: the first through "Fichier / Ouvrir" over the user's changed document, the others
# dropped on the studio one after the other, over what the last one left (a drop costs a fraction
# of a file dialog's typing).
# The lists on their own descriptor: the requests and keys below must not read them.
while read -r loader file <&3; do
  if [ "$FED" = 0 ]; then
    project_opened "$file"
  else
    # A damaged project opened as a changed document: its save question comes first; then the
    # question of a header not a project's (another magic number, or a version of 5000 or less).
    asked=
    [[ "${SAID:-}" != *" is damaged: "* ]] || asked=save
    read -r magic version < <(od -An -t d4 -N 8 "$file")
    if [ -n "${magic:-}" ] && { [ "$magic" != 1412589464 ] || { [ -n "${version:-}" ] && [ "$version" -le 5000 ]; }; }; then
      asked="$asked header"
    fi
    ASKED=$asked feed_drop "$file"
  fi
  FED=$((FED + 1))
  # A studio that no longer answers ends the soak: the rest would only repeat the failure.
  answers_at_once "after $file" || { ANSWERING=0; break; }
done 3<"$PROJECTS"
[ "$ANSWERING" = 0 ] || user_document_again "after the projects"
echo "soak: the $FED projects fed in $(($(date +%s) - START)) s"
# The other corpora in turns for the rest of the time given, one file of each at least.
OTHERS_FED=0
while [ "$ANSWERING" = 1 ] && read -r loader file <&3; do
  if [ "$SECONDS_GIVEN" -gt 0 ] && [ "$OTHERS_FED" -ge "$OTHERS" ] && [ $(($(date +%s) - START)) -ge "$SECONDS_GIVEN" ]; then
    echo "soak: the time given is spent"
    break
  fi
  case $loader in
    import) feed_import "$file" ;;
    picture) feed_picture "$file" ;;
  esac
  OTHERS_FED=$((OTHERS_FED + 1))
  answers_at_once "after $file" || break
done 3<"$QUEUE"
FED=$((FED + OTHERS_FED))
echo "soak: $FED files fed in $(($(date +%s) - START)) s"
[ "$FED" -gt 0 ] || fail "no file was fed"
end_process "$DRAG_SOURCE"
finish "soak e2e"
