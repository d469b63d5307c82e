// The walls commands of the 3D view: "M&urs..." (40077) builds walls from the construction points,
// or from an outline typed in "Schéma Murs" when there are fewer than two, and opens their dialog;
// "&Séparer Murs..." (40212) splits the one selected walls element into one element per segment.
#pragma once

#include "WinMessages.h"
#include "cVertex.h"

#include <vector>

using mdlt::win::HWND;

class cView3D;

// The outline dialog the walls command opens, installed by the dialogs folder.
class cWallsOutlineDialog {
public:
  virtual ~cWallsOutlineDialog() = default;
  // "Schéma Murs" from `start` (the one construction point, or null for the origin): true on OK
  // with the outline's points (the start first, at least two).
  virtual bool Run(HWND owner, const cVertex3D *start, std::vector<cVertex3D> &points) = 0;
};
cWallsOutlineDialog *SetWallsOutlineDialog(cWallsOutlineDialog *dialog);
cWallsOutlineDialog *WallsOutlineDialog();

// True for the ids the two commands answer.
bool IsWallsCommand3D(int id);
// Runs 40077 or 40212 on the view; false for any other id.
bool RunWallsCommand3D(cView3D &view, int id);
