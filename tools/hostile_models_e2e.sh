#!/bin/bash
# End-to-end check of hostile files given to the running studio's model import under Xvfb, each through the
# command a user starts: "Fichier / Importer" (its file dialog typed into) with glTF and OBJ files,
# and project files dragged from another program and dropped on the studio. Each says why in one
# box that names the file, no second box follows, the studio answers a request
# at once afterwards and the user's own element is as it was (tools/e2e_loaders.sh, whose
# hostile_fixtures makes the files: garbage, another type, a self-link, a DAG bomb, a FIFO, an
# empty file, a cut file).
#   tools/hostile_models_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=hostile-models-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_loaders.sh"
F=$OUT/f
hostile_fixtures "$F"
start_studio || finish "hostile models e2e"
"${PUSH[@]}" "/View(1):sendCmdMsg(40022)" >/dev/null 2>&1
user_made

for name in garbage.gltf drawing.gltf self.gltf pipe.gltf cut.obj; do feed_import "$F/$name" box; done
if grep -q 'MODELITH_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "--- $F/bomb.gltf left out: under the sanitizer the import's child has no memory bound"
else
  feed_import "$F/bomb.gltf" box
fi

echo "=== dropped projects"
# Dragged from another program onto the studio by the mouse, over the user's saved project: a
# folder, a FIFO, an empty file, garbage (its header's question answered No), a damaged project.
trap 'session_kill "${DRAG_SOURCE:-}"; end_session' EXIT
drag_source_started || finish "hostile models e2e"
user_saved "$F/user.320"
for name in folder.320 pipe.320 empty.320; do feed_drop "$F/$name" box; done
ASKED=header feed_drop "$F/garbage.320" box
[[ "${SAID:-}" == *"the header is invalid"* ]] || fail "garbage.320: not refused at its header: ${SAID:-}"
feed_drop "$F/damaged.320" box
end_process "$DRAG_SOURCE"
finish "hostile models e2e"
