#!/bin/bash
# End-to-end check of hostile files given to the running studio's DXF import and pictures under Xvfb, each through the
# command a user starts: the DXF import through "Fichier / Importer" (its file dialog
# typed into, the form "Import DXF" answered), pictures through Atom('IMG2D', ...) and through the 2D
# page's picture tool "&Image..." (its file dialog typed into). Each says why in one box that names
# the file (Atom('IMG2D'): nil and the reason, no box), no picture is placed, no second box follows, the studio answers a request
# at once afterwards and the user's own element is as it was (tools/e2e_loaders.sh, whose
# hostile_fixtures makes the files: garbage, another type, a self-link, a DAG bomb, a FIFO, an
# empty file, a cut file).
#   tools/hostile_dxf_e2e.sh [build folder] [output folder]
# Exit 0 when every check passed.
set -u
E2E_NAME=hostile-dxf-e2e
source "$(dirname "$0")/e2e_session.sh"
source "$(dirname "$0")/e2e_loaders.sh"
F=$OUT/f
hostile_fixtures "$F"
start_studio || finish "hostile dxf e2e"
"${PUSH[@]}" "/View(1):sendCmdMsg(40022)" >/dev/null 2>&1
user_made

echo "=== the DXF import"
for name in garbage.dxf picture.dxf empty.dxf pipe.dxf; do feed_import "$F/$name" box; done
# A block inserting itself, and 8^8 inserts: what can be made comes in, what was refused is said.
for name in self.dxf bomb.dxf; do
  feed_import "$F/$name" box
  [[ "${SAID:-}" == *INSERT* ]] || fail "$name: the refused inserts are not said: ${SAID:-}"
done

echo "=== pictures"
for name in garbage.png drawing.jpg huge.png cut.png empty.png pipe.png; do feed_picture "$F/$name" box; done
echo "=== the picture tool"
for name in garbage.png drawing.jpg huge.png cut.png empty.png pipe.png; do feed_picture_tool "$F/$name" box; done
finish "hostile dxf e2e"
