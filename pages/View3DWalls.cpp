// The walls commands of the 3D view.
#include "View3DWalls.h"

#include "View3DElementMaker.h"
#include "cView3D.h"

#include "MessageBoxes.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cAtomWalls3D.h"
#include "cRegistry.h"

#include <cmath>

namespace {

// Null until a dialog is installed; it is not deleted here, so the installer keeps ownership of it
// and of the previous one it gets back.
cWallsOutlineDialog *installedOutline = nullptr;

constexpr int kWallsCommand = 40077, kSplitWallsCommand = 40212, kEditCommand = 40028;

// Why the walls builder refused the construction points: walls stand on one level, so points
// more than 0.1 apart in height are refused before any two equal ones.
const char *WallsRefusal(const cConstruct3D &points)
{
  // Each height is compared with the first point's, not with its neighbour's: 0, 0.05, 0.2 is
  // refused at the third point.
  for (int k = 1; k < points.count; ++k)
    if (std::fabs(points.points[k].y - points.points[0].y) > 0.1f)
      return "Les points de construction ne sont pas tous à la même hauteur.";
  return "Des points de constructions sont confondus.";
}

void Walls(cView3D &view)
{
  if (view.points.count < 2) {
    cWallsOutlineDialog *dialog = WallsOutlineDialog();
    if (!dialog) {
      TracePrintf("walls (40077): the outline dialog is not installed\n");
      return;
    }
    std::vector<cVertex3D> outline;
    // The dialog gets a copy of the one point, or null, and not a pointer into the view's own
    // list.
    const cVertex3D *start = view.points.count == 1 ? &view.points.points[0] : nullptr;
    cVertex3D from = start ? *start : cVertex3D{};
    if (!dialog->Run(view.hWnd, start ? &from : nullptr, outline))
      return;
    view.PopPoints(true);
    // The outline begins with the start point, so that point is added here along with the others,
    // up to 256 in all.
    for (const cVertex3D &p : outline) {
      if (view.points.count >= 256)
        break;
      cVector3D at{p.x, p.y, p.z};
      view.points.AddPoint(0, at, false, true);
    }
  }
  cView3DElementMaker *maker = View3DElementMaker();
  cAtom *element = maker ? maker->CreateFromPoints(view.points, view.hWnd, ATOM_WALLS3D, 0, nullptr) : nullptr;
  // A null element stays null through the cast, so a missing maker, a refusal and an element of
  // another type all end in the branch below.
  auto *walls = dynamic_cast<cAtomWalls3D *>(element);
  if (!walls) {
    // Frees an element of another type; deleting null does nothing.
    delete element;
    myErrorMsg("%s", WallsRefusal(view.points));
    return;
  }
  double value = 0;
  // A missing or non-finite setting leaves the height the builder gave; the thickness below
  // follows the same rule.
  if (RegReadBinary("walls_height", &value, 8) && std::isfinite(value))
    walls->height = float(value);
  if (RegReadBinary("walls_depth", &value, 8) && std::isfinite(value))
    walls->thickness = float(value);
  if (!view.AddAtom(walls))
    return;
  // Sent, not posted: the edit command has run by the time this returns.
  SendMessage(view.hWnd, WM_COMMAND, kEditCommand, 0);
}

void SplitWalls(cView3D &view)
{
  // The cast relies on SingleSelected answering an element of the type asked for, or null.
  auto *walls = static_cast<cAtomWalls3D *>(view.SingleSelected(ATOM_WALLS3D));
  if (!walls)
    return;
  // Without pieces the selection stays as it is.
  if (cAtom *pieces = walls->Explode())
    view.ReplaceSelectionByChain(pieces);
}

} // namespace

cWallsOutlineDialog *SetWallsOutlineDialog(cWallsOutlineDialog *dialog)
{
  cWallsOutlineDialog *old = installedOutline;
  installedOutline = dialog;
  return old;
}

cWallsOutlineDialog *WallsOutlineDialog() { return installedOutline; }

bool IsWallsCommand3D(int id) { return id == kWallsCommand || id == kSplitWallsCommand; }

// True means that the id was one of the two, even when the command was cancelled or changed
// nothing.
bool RunWallsCommand3D(cView3D &view, int id)
{
  if (id == kWallsCommand)
    Walls(view);
  else if (id == kSplitWallsCommand)
    SplitWalls(view);
  else
    return false;
  return true;
}
