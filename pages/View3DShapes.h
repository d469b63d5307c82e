// The commands of the 3D view that change the shape of the selection as a whole: "&Coupe..."
// (40122) cuts the selected polygons with the outline of the construction points, "&Convertir
// Sélection" (40217) replaces the selection by the polygons it draws, and the boolean of two
// BOOL3D elements (40264, from the page toolbar and scripts). The materials, the refresh of the
// texture descriptions, the ground and the sky (40026, 32785, 40166, 40167, 40238, 40239) and the
// material dialog's requests (WM_USER+102) are in View3DMaterials.cpp.
#pragma once

#include "cVertex.h"
#include "cWin.h" // the window vocabulary

#include <functional>
#include <vector>

class cAtom;
class cAtomList;
class cColor3D;
class cView3D;

// What these commands need above the pages: the cut dialog, the outside boolean tool and the
// modal material dialog. The program installs it at start-up; a command that finds it missing
// traces it and changes nothing.
class cView3DShapeServices {
public:
  virtual ~cView3DShapeServices() = default;
  // "Coupe" (dialog 269) over `owner` with its third choice enabled, opened on the process-wide
  // cut option: the option chosen (0 remove the inside, 1 the outside, 3 merge), or -1 on Cancel.
  virtual int RunCutDialog(HWND owner) = 0;
  // a op b of two BOOL3D elements ('-', '+', '*' or '^') through the outside tool: a new element
  // owned by the caller, or null when the result is empty or the tool failed.
  virtual cAtom *BooleanOf(cAtom &a, cAtom &b, char operation) = 0;
  // "Colorisation" (dialog 115) run modally over `owner` on `material`: true on OK with the
  // material as the user left it.
  virtual bool EditMaterial(HWND owner, cColor3D &material) = 0;
};
cView3DShapeServices *SetView3DShapeServices(cView3DShapeServices *services); // answers the previous
cView3DShapeServices *View3DShapeServices();

// The first selected element of the list, in list order; null when none.
cAtom *FirstSelected(const cAtomList &list);

// True for the ids of these commands and of the material ones (View3DMaterials.cpp).
bool IsShapeCommand3D(int id);
// Runs one of them on the view; false for any other id.
bool RunShapeCommand3D(cView3D &view, int id);

// The polygon form of the selected children of `group`, captured as they draw in world space: one
// POLYG3D, a new group holding several, or null when nothing was captured. A single selected
// element gives the result its name and its text (moved), whose section "0" then holds
// "Checksum" = "0" and "Library" = "*user*".
cAtom *SelectionToPolygons(cAtomList &group);
// Cuts the selected polygons of the chain from `first` on (selected groups walked over their
// selected members) by `outline` with operation `op`: each visited element gets selection
// number 1, a polygon the cut empties 2.
void CutPolygonsInList(cView3D &view, int op, const std::vector<cVertex3D> &outline, cAtom *first);
// Deletes the children of `group` marked 2 by the cut, and the selected groups left empty (no undo
// keeps them).
void DeleteMarkedInList(cView3D &view, cAtomList &group);

// The boolean form "Opération Booléenne" on the four choices (subtraction, union, intersection,
// exclusive union); true on OK. Empty: the generated form. Tests answer it.
using BooleanChoiceFn = std::function<bool(HWND owner, bool (&choices)[4])>;
BooleanChoiceFn &BooleanChoiceForm();
// The four process-wide choices, kept between calls (at first subtraction only).
bool (&BooleanChoices())[4];
