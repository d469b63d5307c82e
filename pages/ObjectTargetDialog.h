// The target dialog "Cibler Composant" that the 3D view's material requests run before they give a
// material to chosen components, or take one from a chosen component. It lives above the pages,
// so the program installs it; without one the dialog counts as cancelled.
//
// The dialog marks the components it was asked for by making their selection numbers negative
// (a group's mark reaches all its members); after OK the caller applies the material to the
// marked elements and clears the marks (cAtomList's RenumberSelection). A cancelled dialog leaves
// no mark.
#pragma once

#include "cWin.h" // the window vocabulary

#include <functional>

class cAtomList;

using ObjectTargetDialog = std::function<bool(HWND view, cAtomList &mainList)>;
// Installs the dialog (empty: none) and answers the one it replaces.
ObjectTargetDialog SetObjectTargetDialog(ObjectTargetDialog dialog);
// Runs the installed dialog over the page's main list with the view as parent; true on OK.
bool AskTargetComponents(HWND view, cAtomList &mainList);
