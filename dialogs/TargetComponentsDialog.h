// The target dialog "Cibler Composant": the selected elements of a 3D page as a tree, groups
// opened into their components, where the user marks the components a material is to reach.
#pragma once

#include "cWin.h"

#include <string>

class cAtom;
class cAtomList;

// Runs the dialog over the page's main list with `parent` (the 3D view) as owner. True on OK, with
// the marks left in the elements; Cancel removes every mark (cAtomList's RenumberSelection).
bool RunTargetComponentsDialog(HWND parent, cAtomList &mainList);

// Marks the element (its selection number made negative) or unmarks it (made positive), and with
// it every element inside it when it is a group.
void MarkComponent(cAtom &element, bool mark);

// The element's text in the tree: its name, or its type keyword in angle brackets for an unnamed
// element; a 3D polygon whose material reflects (0.05 or more) gets " r"; at most 31 characters.
std::string TargetItemText(cAtom &element);

// Installs the dialog behind the 3D view's material requests.
void InstallTargetComponentsDialog();
