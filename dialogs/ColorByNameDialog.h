// "Colorisation Compo": the names of the selected elements and of every named element inside
// them, picked by hand or by a wildcard pattern, and one material given to every element bearing
// a picked name (the 3D view's "C&oloriser Composants...").
#pragma once

#include "WinMessages.h"

#include <functional>
#include <string>
#include <vector>

using mdlt::win::HWND;

class cAtom;
class cAtomList;
class cColor3D;

// The members of an element that is neither a group nor a repeat, as a list (null: none): the
// studio gives the children of the scripted groups, whose class lives above this folder.
using ColourableMembersFn = std::function<cAtomList *(cAtom &element)>;

// Visits, depth first and an element before its children, the selected top-level elements of the
// list and everything inside them: a group's children, a repeat's repeated element and the
// members `members` gives; groups with flag bit 0 set are left out together with their contents.
// Children are visited whatever their own selection.
void WalkColourableElements(cAtomList &list, const std::function<void(cAtom &)> &visit,
                            const ColourableMembersFn &members = {});
// Whether an element's name counts: not empty, and neither a light nor a 3D dimension.
bool HasColourableName(const cAtom &element);
// The names offered (first spelling met, each name once without regard to case) with the first
// element found bearing each, in walk order.
std::vector<std::pair<std::string, cAtom *>> ColourableNames(cAtomList &list, const ColourableMembersFn &members = {});
// Gives `material` to every taking-part element whose name equals one of `names` (any case), also
// to groups, whose children are still visited. Answers how many were coloured.
int ColourElementsByName(cAtomList &list, const std::vector<std::string> &names, const cColor3D &material,
                         const ColourableMembersFn &members = {});
// The starting material of a picked element: a group's first non-group element found through
// first children (the group's own when there is none); null when there is none.
cColor3D *StartingMaterial(cAtom &element);

// Runs the dialog over `view` (the 3D view, or null) on its main list; `chooseMaterial` edits the
// material (the modal material dialog in the studio) and answers true on OK; `members` as for the
// walk. Answers true when anything was coloured.
bool RunColorByNameDialog(HWND view, cAtomList &list,
                          const std::function<bool(HWND owner, cColor3D &material)> &chooseMaterial,
                          const ColourableMembersFn &members = {});
