// The dialogs that bring 3D scenes into 2D pages through the renderers: "Rendu Filaire Sélection
// 3D" (the hidden-line drawing of a 3D page's selection) and "Rendu Vectoriel" (the vector scene
// element's creation and edit dialog).
#pragma once

#include "cMatrix3D.h"
#include "cWin.h"

#include <string>
#include <vector>

class cAtom;
class cGraphPage3D;
class cOglScene2D;
class cVIEW_PARAM3D;

// The item data of tab `index` of a tab control, or null when the query fails.
void *GetTabItemParam(HWND tabs, int index);

// The texts of the first submenu of menu 148 (translated through "Vue 3D") from position `from`
// to the one before the last, separators skipped, each cut at a tab and at "..", '&' removed.
std::vector<std::string> View3DMenuEntries(int from);

// The 3D page whose tab shows `name`, or null.
cGraphPage3D *Page3DNamed(const std::string &name);
// The tab texts (at most 40 characters) of the document's 3D pages, in tab order, into `names` and
// the combo box `comboId` of `dialog`; with none, "Pas de scène 3D à traiter", the dialog ends with
// 2 and the answer is false.
bool FillScenePageList(HWND dialog, int comboId, std::vector<std::string> &names);

// What "Rendu Filaire Sélection 3D" keeps for the process's life.
struct cRenderLinesChoices {
  bool section = false, separate = false;
  int cavalier = 0;    // 0 none, 1 left, 2 right
  int orientation = 1; // 0 the page's rotation, 1 front, 2 back, 3 top, 4 bottom, 5 left, 6 right
};
cRenderLinesChoices &RenderLinesChoices();

// The job matrix: the selection's centre to the origin, the orientation, then (with a cavalier
// choice) the shear. `first` is the first selected element of the page's main list.
cMatrix3D HiddenLineJobMatrix(const cGraphPage3D &page, cAtom *first, int orientation, int cavalier);

// Runs the dialog over `parent`: the drawing of the chosen page's selection, its origin at the
// selection's centre, owned by the caller; null when cancelled or empty.
cAtom *RunRenderLinesDialog(HWND parent);

// The scale of the current OpenGL projection: the largest distance, over window x, y and depth
// together, from the projected origin to the projected points (1, 0, 0), (0, 1, 0), (0, 0, 1).
// A new scaled vector scene divides its transform by it.
double ProjectedUnit();

// The vector scene's dialog over the element (`creation` for a new one): 1 on OK.
int32_t RunRenderVectDialog(cOglScene2D &element, HWND parent, bool creation);
// A new vector scene placed at `position` after its dialog, or null (no 3D page, or cancelled).
cAtom *CreateSceneElement2D(const void *unused, const float position[2]);

// Installs the hidden-line drawing behind the 2D view's 40322 and the vector scene's dialog and
// creation behind 40066 (the studio's wiring does this once).
void InstallSceneRenderDialogs();
