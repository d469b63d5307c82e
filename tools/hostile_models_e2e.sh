#!/bin/bash
# End-to-end check of hostile files given to the running studio's model import under Xvfb, each through the
# command a user starts: "Fichier / Importer" (its file dialog typed into) with glTF and OBJ files. Each says why in
# one box that names the file, no second box follows, the studio answers a request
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
finish "hostile models e2e"
