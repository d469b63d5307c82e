// The dialogs of the walls element: "Murs & Ouvertures" (158), which walks the wall line segment
// by segment and edits its openings; "Ouverture" (160), one opening and its dressing; and
// "Schéma Murs" (207), a wall line typed as rows of length and direction with its preview.
// InstallWallsDialogs puts them behind the walls element's and the 3D view's seams.
#pragma once

#include "WinMessages.h"
#include "cVertex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using mdlt::win::HWND;

class cAtom;
class cAtomWalls3D;
class cConstruct3D;

inline constexpr int kWallsDialog = 158, kOpeningDialog = 160, kWallsSchemaDialog = 207;

// The object-library browser that "&Habillage..." opens: the element chosen (owned by the
// caller), or null. The library folder installs it.
using LoadArchiveRunner = std::function<cAtom *(HWND owner, bool is3D)>;
LoadArchiveRunner SetLoadArchiveRunner(LoadArchiveRunner runner);
cAtom *RunLoadArchiveDialog(HWND owner, bool is3D);

// "Murs & Ouvertures" over the view window `view`: the changes go into the element as they are
// applied. After the dialog a segment marked "&Cap Mur" places the construction points (when
// given) along that wall. Answers 1.
int32_t RunWallsDialog(HWND view, cAtomWalls3D &walls, cConstruct3D *points);

// "Schéma Murs" from `start` (null: the origin): true on OK with the outline's points.
bool RunWallsSchemaDialog(HWND owner, const cVertex3D *start, std::vector<cVertex3D> &points);

// The direction of schema row `row` (1 to 16, radians) from the text of its angle field, the
// direction and length of the row before and its own length: degrees for row 1 and for plain
// numbers; "*" a turn from the row before; "/" and "\" the diagonal from the start of the row
// before to the end of this one.
double WallsSchemaRowAngle(int row, const std::string &text, double previousAngle, double previousLength,
                           double length);

void InstallWallsDialogs();
